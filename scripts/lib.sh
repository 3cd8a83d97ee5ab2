# Shared by the project's scripts: installs what is missing and builds.
# shellcheck shell=bash

TALLYVOX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build, the tests and a visible window need.
TALLYVOX_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
    xvfb xauth fonts-noto-cjk qt6-translations-l10n shared-mime-info
    locales libc-l10n
    libxlsxwriter-dev poppler-utils unzip libzxing-dev qt6-pdf-dev qt6-image-formats-plugins
    libicu-dev
    # SHA-256 in the core: scan files' content, the recheck's draws.
    nettle-dev
    libopencv-core-dev libopencv-imgproc-dev libopencv-calib3d-dev
    # TIFF scans are read with libtiff directly (every page in one pass).
    libtiff-dev
    # Only the tests and benchmarks write scans with it; the programs read images with Qt.
    libopencv-imgcodecs-dev
    # The independent scan set (scripts/independent-scans): marks and a scanner's distortions
    # drawn by Python code that shares nothing with the printer or the reader.
    python3-numpy python3-opencv python3-pil zbar-tools
)

# What scripts/package needs beyond those: dpkg-shlibdeps, dpkg-buildflags and
# dpkg-parsechangelog (dpkg-dev), file (CPack's test for programs), lintian; and what
# scripts/test-package needs to make a Debian root for the test and TIFF scans of its sheets.
TALLYVOX_PACKAGING_PACKAGES=(dpkg-dev file lintian)
TALLYVOX_PACKAGE_TEST_PACKAGES=(debootstrap poppler-utils)

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S "$TALLYVOX_ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
