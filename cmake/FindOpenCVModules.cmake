# Finds the OpenCV module packages one by one (libopencv-core-dev, libopencv-imgproc-dev, ...).
# Debian ships OpenCV's own CMake configuration only with the libopencv-dev package, which pulls
# in every module; the module packages carry the headers and libraries alone.
#
#   find_package(OpenCVModules REQUIRED COMPONENTS core imgproc calib3d imgcodecs)
#
# defines an imported target OpenCV::<module> for each component found.

find_path(OpenCVModules_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
mark_as_advanced(OpenCVModules_INCLUDE_DIR)

foreach(module IN LISTS OpenCVModules_FIND_COMPONENTS)
    find_library(OpenCVModules_${module}_LIBRARY opencv_${module})
    mark_as_advanced(OpenCVModules_${module}_LIBRARY)
    if(OpenCVModules_${module}_LIBRARY AND OpenCVModules_INCLUDE_DIR
       AND EXISTS "${OpenCVModules_INCLUDE_DIR}/opencv2/${module}.hpp")
        set(OpenCVModules_${module}_FOUND TRUE)
        if(NOT TARGET OpenCV::${module})
            add_library(OpenCV::${module} UNKNOWN IMPORTED)
            set_target_properties(OpenCV::${module} PROPERTIES
                IMPORTED_LOCATION "${OpenCVModules_${module}_LIBRARY}"
                INTERFACE_INCLUDE_DIRECTORIES "${OpenCVModules_INCLUDE_DIR}")
        endif()
    else()
        set(OpenCVModules_${module}_FOUND FALSE)
    endif()
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVModules
    REQUIRED_VARS OpenCVModules_INCLUDE_DIR
    HANDLE_COMPONENTS)
