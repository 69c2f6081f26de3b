#!/usr/bin/env bash
# Sets up and starts the system: installs what is missing, builds into build/ and starts the
# administration program Zandrel. The kiosk (Pemberlo) and the statistics program (Report) are
# built beside it in build/bin.
#   ./run.sh          start Zandrel
#   ./run.sh tour     drive the whole road without a person and save a screenshot of each step
#   ./run.sh package  build the Debian packages into build-package/ (scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

if [ "${1:-}" = "package" ]; then
    exec scripts/package.sh
fi

install_missing_packages
build_tree build RelWithDebInfo

if [ "${1:-}" = "tour" ]; then
    exec scripts/tour.sh
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Built build/bin/Zandrel, build/bin/Pemberlo and build/bin/Report."
    echo "There is no display to show them on: run ./run.sh from a desktop session,"
    echo "or ./run.sh tour to see the whole road as screenshots."
    exit 0
fi
exec build/bin/Zandrel
