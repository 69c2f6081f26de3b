# Throwaway PostgreSQL servers on 127.0.0.1 for the tests and benchmarks. Sourced, not run.
# start_test_postgres starts one and exports for it RATING_TEST_PG (host:port), RATING_TEST_PG_USER
# and RATING_TEST_PG_PASSWORD (a login role that may create databases), RATING_TEST_PG_SUPERUSER
# and RATING_TEST_PG_SUPERUSER_PASSWORD (the server's superuser); stop_test_postgres stops every
# server started so far and removes its folder, also one whose start failed halfway.
#
# A throwaway server gives up durability for speed: fsync=off, synchronous_commit=off and
# full_page_writes=off, so a commit does not wait for the disk and a crash of the machine may lose
# or corrupt its data. `start_test_postgres durable` starts one with PostgreSQL's own settings
# instead (each commit waits until its log is on the disk), for the benchmark figures that must
# show what a commit costs on a real server.

PG_FOLDERS=()
PG_RUN=()

postgres_bin() {
    ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1
}

# The settings that trade durability for speed; a durable server keeps PostgreSQL's defaults.
PG_FAST_SETTINGS="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"

start_test_postgres() {
    local durability=${1:-fast}
    local settings=$PG_FAST_SETTINGS
    [ "$durability" = durable ] && settings=""
    local bin
    bin=$(postgres_bin)
    [ -x "$bin/initdb" ] || { echo "PostgreSQL is not installed" >&2; return 1; }

    local folder
    folder=$(mktemp -d /tmp/rating-pg.XXXXXX)
    PG_FOLDERS+=("$folder")
    # initdb and postgres refuse to run as root.
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$folder"
        PG_RUN=(runuser -u postgres --)
    fi
    local password
    password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    (
        cd /
        umask 077
        # The superuser's password goes by a file and the login role's by standard input, never
        # on a command line that any user of the machine can read.
        echo "$password" >"$folder/pwfile"
        [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$folder/pwfile"
        "${PG_RUN[@]}" "$bin/initdb" -D "$folder/data" -U postgres --pwfile="$folder/pwfile" \
            --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
            >"$folder/initdb.log" 2>&1 || exit 1
        rm -f "$folder/pwfile"
    ) || { postgres_start_failed "$folder"; return 1; }

    # The server binds its port itself; a port another program took meanwhile fails that start,
    # and another port is tried.
    local port started=""
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        port=$(shuf -i 20000-60999 -n 1)
        if (cd / && "${PG_RUN[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$folder $settings" \
            start >/dev/null); then
            started=yes
            break
        fi
    done
    [ -n "$started" ] || { postgres_start_failed "$folder"; return 1; }

    (cd / && "${PG_RUN[@]}" "$bin/psql" -h "$folder" -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -q -f - >/dev/null) <<SQL || { postgres_start_failed "$folder"; return 1; }
create role rating login createdb password '$password';
SQL
    export RATING_TEST_PG="127.0.0.1:$port"
    export RATING_TEST_PG_USER="rating"
    export RATING_TEST_PG_PASSWORD="$password"
    export RATING_TEST_PG_SUPERUSER="postgres"
    export RATING_TEST_PG_SUPERUSER_PASSWORD="$password"
    local note=" (fsync off: not durable)"
    [ "$durability" = durable ] && note=" (durable)"
    echo "Test PostgreSQL server on $RATING_TEST_PG$note"
}

postgres_start_failed() {
    echo "Could not start the test PostgreSQL server:" >&2
    cat "$1"/*.log >&2 2>/dev/null
}

stop_test_postgres() {
    local bin folder
    bin=$(postgres_bin)
    for folder in "${PG_FOLDERS[@]}"; do
        if [ -d "$folder/data" ]; then
            (cd / && "${PG_RUN[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop \
                >/dev/null 2>&1) || true
        fi
        rm -rf "$folder"
    done
    PG_FOLDERS=()
}
