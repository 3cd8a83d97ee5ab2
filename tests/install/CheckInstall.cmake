# Installs the build into a scratch prefix and checks what arrived: the programs, the user guide,
# the desktop entry, the icons, the survey document type, the manual pages and the copyright and
# changelog, and nothing else (no test programs, benchmarks, static libraries or headers), all of
# it under the prefix. Then the installed command line writes a report through its companion, and
# the desktop's MIME database is built from the document type.
# cmake -DBUILD_DIR=... -DPREFIX=... -DWITH_UI=ON|OFF -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()

file(STRINGS ${BUILD_DIR}/install_manifest.txt installed)
foreach(path ${installed})
    cmake_path(IS_PREFIX PREFIX ${path} NORMALIZE inside)
    if(NOT inside)
        message(SEND_ERROR "installed outside the prefix: ${path}")
    endif()
endforeach()

set(expected
    bin/tallyvox-cli
    share/doc/tallyvox/changelog.gz
    share/doc/tallyvox/copyright
    share/man/man1/tallyvox-cli.1.gz
)
if(WITH_UI)
    list(APPEND expected
         bin/tallyvox
         libexec/tallyvox/tallyvox-cli-paper
         share/applications/tallyvox.desktop
         share/icons/hicolor/32x32/apps/tallyvox.png
         share/icons/hicolor/scalable/apps/tallyvox.svg
         share/man/man1/tallyvox.1.gz
         share/mime/packages/tallyvox.xml
         share/tallyvox/help/index.html
    )
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
foreach(file ${files})
    # The guide's pictures come and go with the guide.
    if(NOT file IN_LIST expected AND NOT (WITH_UI AND file MATCHES "^share/tallyvox/help/[^/]+$"))
        message(SEND_ERROR "installed but not expected: ${file}")
    endif()
endforeach()
foreach(file ${expected})
    if(NOT file IN_LIST files)
        message(SEND_ERROR "not installed: ${file}")
    endif()
endforeach()

if(WITH_UI)
    # The installed command line finds its companion under the prefix, wherever that is.
    set(survey ${PREFIX}/../install-check.svy)
    set(report ${PREFIX}/../install-check.pdf)
    file(REMOVE ${survey} ${report})
    execute_process(COMMAND ${PREFIX}/bin/tallyvox-cli new ${survey} --candidate A --candidate B
                            --option X --option Y RESULT_VARIABLE failed)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                            ${PREFIX}/bin/tallyvox-cli report ${survey} ${report}
                    ERROR_VARIABLE complaints RESULT_VARIABLE failed)
    if(failed OR NOT EXISTS ${report})
        message(SEND_ERROR "the installed tallyvox-cli report failed (${failed}): ${complaints}")
    endif()

    find_program(UPDATE_MIME_DATABASE update-mime-database REQUIRED)
    # With the prefix among the data folders, anything it writes to standard error is a complaint.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${PREFIX}/share
                            ${UPDATE_MIME_DATABASE} ${PREFIX}/share/mime
                    ERROR_VARIABLE complaints RESULT_VARIABLE failed)
    if(failed OR complaints)
        message(SEND_ERROR "update-mime-database: ${complaints}")
    endif()
    file(STRINGS ${PREFIX}/share/mime/globs2 globs REGEX "^[0-9]+:application/x-tallyvox-survey:")
    if(NOT globs MATCHES ":\\*\\.svy$")
        message(SEND_ERROR "the MIME database does not give *.svy to the survey type: ${globs}")
    endif()
endif()
