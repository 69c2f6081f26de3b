#!/usr/bin/env bash
# Builds the Debian packages into build-package/ (./run.sh package runs this):
#   staff-rating-admin_<version>_<arch>.deb   Zandrel and Report, for the administration computer
#   staff-rating-kiosk_<version>_<arch>.deb   Pemberlo and the station launcher, for counters
# with Debian's own build flags (hardening included), for /usr, and checks them with lintian:
# an error fails the build, warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

readonly BUILD=build-package

install_missing_packages dpkg-dev file lintian

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxx_flags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
linker_flags=$(dpkg-buildflags --get LDFLAGS)

rm -f "$BUILD"/*.deb
# Build type None: the flags are Debian's alone, as Debian's own packages are built.
build_tree "$BUILD" None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$linker_flags"
(cd "$BUILD" && cpack -G DEB)

lintian --fail-on error --display-info "$BUILD"/*.deb
echo "Packages:"
ls -1 "$BUILD"/*.deb
