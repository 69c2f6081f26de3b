#!/usr/bin/env bash
# Sets up and runs the tests: installs what is missing, builds into build/, starts a throwaway
# PostgreSQL server on 127.0.0.1 and runs every test on the embedded store and on that server.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
source scripts/postgres.sh

install_missing_packages "${RATING_TEST_PACKAGES[@]}"
build_tree build RelWithDebInfo

trap stop_test_postgres EXIT
if ! start_test_postgres; then
    if [ "${CI:-}" = "true" ]; then
        echo "CI: the PostgreSQL tests cannot run without their server." >&2
        exit 1
    fi
    echo "Warning: no PostgreSQL server; the PostgreSQL cases are skipped." >&2
fi

cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@"
