# A throwaway PostgreSQL server on 127.0.0.1 for the tests and benchmarks. Sourced, not run.
# start_test_postgres exports RATING_TEST_PG (host:port), RATING_TEST_PG_USER and
# RATING_TEST_PG_PASSWORD; stop_test_postgres stops it and removes its folder.

PG_FOLDER=""
PG_RUN=()

start_test_postgres() {
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$bin/initdb" ] || { echo "PostgreSQL is not installed" >&2; return 1; }

    PG_FOLDER=$(mktemp -d /tmp/rating-pg.XXXXXX)
    # initdb and postgres refuse to run as root.
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$PG_FOLDER"
        PG_RUN=(runuser -u postgres --)
    fi
    local port
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null || echo 55432)
    local password="rating-test-$$"
    (
        cd /
        echo "$password" >"$PG_FOLDER/pwfile"
        [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PG_FOLDER/pwfile"
        "${PG_RUN[@]}" "$bin/initdb" -D "$PG_FOLDER/data" -U postgres --pwfile="$PG_FOLDER/pwfile" \
            --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$PG_FOLDER/initdb.log" 2>&1 &&
        "${PG_RUN[@]}" "$bin/pg_ctl" -D "$PG_FOLDER/data" -l "$PG_FOLDER/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$PG_FOLDER -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null &&
        "${PG_RUN[@]}" "$bin/psql" -h "$PG_FOLDER" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q \
            -c "create role rating login createdb password '$password'" >/dev/null
    ) || {
        echo "Could not start the test PostgreSQL server:" >&2
        cat "$PG_FOLDER"/*.log >&2 2>/dev/null
        return 1
    }
    export RATING_TEST_PG="127.0.0.1:$port"
    export RATING_TEST_PG_USER="rating"
    export RATING_TEST_PG_PASSWORD="$password"
    echo "Test PostgreSQL server on $RATING_TEST_PG"
}

stop_test_postgres() {
    [ -n "$PG_FOLDER" ] || return 0
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    (cd / && "${PG_RUN[@]}" "$bin/pg_ctl" -D "$PG_FOLDER/data" -m immediate -w stop >/dev/null 2>&1) || true
    rm -rf "$PG_FOLDER"
    PG_FOLDER=""
}
