# Shared by run.sh, test.sh and bench/run: install what is missing and build.
# Sourced, not run.

# Debian packages the build, the programs and the tests need.
RATING_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
    libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev libpq-dev libgooglepinyin0-dev
    qt6-charts-dev libqt6opengl6-dev
    postgresql fonts-noto-cjk fonts-wqy-microhei fontconfig qt6-translations-l10n
)

# What the tests need besides: a virtual display and input for the station launcher's test with
# the real kiosk; the rating station's compositor with its headless output, Qt on Wayland and a
# screenshot tool for the test of the station's screen; the validators of the menu entries and
# the AppStream metadata; and poppler's tools, which read the text of the statistics' PDF files
# back; and the time zones, in which the tests read stored times across a change of the clocks.
RATING_TEST_PACKAGES=(
    xvfb xdotool x11-utils cage xwayland grim qt6-wayland desktop-file-utils appstream poppler-utils
    tzdata
)

# The sanitizer and fuzz lane (scripts/sanitize.sh) adds clang, its sanitizer and libFuzzer
# run-time libraries, and llvm-symbolizer for readable stacks.
RATING_SANITIZE_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)

install_missing_packages() {
    local missing=()
    local package
    for package in "${RATING_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" </dev/null
}

# build_tree FOLDER BUILD_TYPE [CMAKE OPTIONS...]: configure and build the whole tree into FOLDER.
# The configure step says what it found; a missing part of Qt stops it there.
build_tree() {
    local folder=$1 type=$2
    shift 2
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$folder" -j"$(nproc)"
}
