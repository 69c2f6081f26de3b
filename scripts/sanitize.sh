#!/usr/bin/env bash
# The sanitizer and fuzz lane, run by .ci/run after ./test.sh. With clang-14:
#   scripts/sanitize.sh                 everything below, in this order
#   scripts/sanitize.sh tests [ARG...]  builds the whole tree with AddressSanitizer and UBSan into
#                                       build-sanitize/ and runs the test suite there on the
#                                       embedded store and a throwaway PostgreSQL server
#                                       (ARGs go to ctest, e.g. -R settings)
#   scripts/sanitize.sh fuzz [NAME...]  builds the libFuzzer targets into build-fuzz/ and runs
#                                       each (or the NAMEd ones) for FUZZ_SECONDS on a copy of
#                                       its seed corpus in fuzz/corpus/NAME/
# Any sanitizer report fails the test or fuzzer it comes from. A failed build stops its stage;
# every stage and every fuzzer runs, and the exit status is non-zero when one failed.
# Environment:
#   FUZZ_SECONDS=N   seconds per fuzz target (default 25)
#   FUZZ_KEEP=1      fuzz in build-fuzz/corpus/NAME/ and keep what is found there for the next run
#                    (the tree's seeds are added to it each time)
#   FUZZ_ARGS="..."  more libFuzzer flags, e.g. "-fork=2" to fuzz on two CPUs
# A fuzzer's failing input is kept as build-fuzz/findings/NAME-crash-*; run the fuzzer on that
# file alone to see the failure again (build-fuzz/bin/fuzz_NAME FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/setup.sh
source scripts/postgres.sh

FUZZERS=(settings_reader settings_writer password_coding connstr)
declare -A FUZZ_DICT=([settings_reader]=settings [settings_writer]=settings [connstr]=connstr)
# Longest input: room for a settings file holding a value beyond the 2047-character read limit.
declare -A FUZZ_MAX_LEN=([settings_reader]=8192 [settings_writer]=8192 [password_coding]=4096
                         [connstr]=4096)
FUZZ_SECONDS=${FUZZ_SECONDS:-25}

export CC=clang-14 CXX=clang++-14
# Any report fails: AddressSanitizer stops at its first error, LeakSanitizer checks at exit, and
# UBSan is fatal already by -fno-sanitize-recover (halt_on_error only says so again).
# clang 14's runtime misreads the thread-local storage of libraries loaded late on Debian 12's
# glibc (a kiosk on PostgreSQL: "DTLS 11 at 0x10fe-0x800002200") and LeakSanitizer's check at
# exit then crashes; without intercepting __tls_get_addr it does not follow that storage, which
# can only add reports, never hide one.
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1
ASAN_OPTIONS=$ASAN_OPTIONS:check_initialization_order=1:strict_init_order=1
export ASAN_OPTIONS=$ASAN_OPTIONS:intercept_tls_get_addr=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:report_error_type=1
# Leaks inside the system's libraries (named one by one in the file) are not reported.
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14

WORK=""
finish() {
    stop_test_postgres
    [ -z "$WORK" ] || rm -rf "$WORK"
}
trap finish EXIT

# build FOLDER TARGET CMAKE_OPTION...: configure with clang and build one target (all: the tree).
build() {
    local folder=$1 target=$2
    shift 2
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
        "$@"
    cmake --build "$folder" -j"$(nproc)" --target "$target"
}

run_tests() {
    echo "== sanitizer build (AddressSanitizer, UBSan) into build-sanitize/"
    build build-sanitize all -DRATING_SANITIZE=ON -DRATING_FUZZ=OFF || return 1
    if ! start_test_postgres; then
        if [ "${CI:-}" = "true" ]; then
            echo "CI: the PostgreSQL tests cannot run without their server." >&2
            return 1
        fi
        echo "Warning: no PostgreSQL server; the PostgreSQL cases are skipped." >&2
    fi
    echo "== the test suite under the sanitizers, both engines"
    local status=0
    (cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@") || status=1
    stop_test_postgres
    return $status
}

# run_fuzzer NAME: one target for FUZZ_SECONDS; its output in build-fuzz/logs/NAME.log.
run_fuzzer() {
    local name=$1 corpus
    if [ "${FUZZ_KEEP:-}" = "1" ]; then
        corpus=$ROOT/build-fuzz/corpus/$name
    else
        corpus=$WORK/corpus/$name
    fi
    mkdir -p "$corpus" "$WORK/tmp" build-fuzz/findings build-fuzz/logs || return 1
    local seed
    for seed in "fuzz/corpus/$name"/*; do
        [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/" || return 1
    done
    local args=(-max_total_time="$FUZZ_SECONDS" -max_len="${FUZZ_MAX_LEN[$name]}" -timeout=30
                -print_final_stats=1 -artifact_prefix="$ROOT/build-fuzz/findings/$name-")
    [ -n "${FUZZ_DICT[$name]:-}" ] && args+=(-dict="fuzz/${FUZZ_DICT[$name]}.dict")
    local log=build-fuzz/logs/$name.log
    # While fuzzing, AddressSanitizer records no allocation stacks: Qt is built without frame
    # pointers, so every stack through it looks new, and their store would grow without end (by
    # about 1 MB a second) and slow each run down. A failing input is run once more with exact
    # stacks, below.
    # shellcheck disable=SC2086 # FUZZ_ARGS is a list of flags
    if TMPDIR=$WORK/tmp ASAN_OPTIONS=$ASAN_OPTIONS:malloc_context_size=0 \
        "build-fuzz/bin/fuzz_$name" "${args[@]}" ${FUZZ_ARGS:-} "$corpus" \
        </dev/null >"$log" 2>&1; then
        echo "fuzz_$name: passed, $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" ||
            echo 'done'), corpus $(find "$corpus" -type f | wc -l) inputs"
        return 0
    fi
    echo "fuzz_$name: FAILED (the whole output: $log)" >&2
    local input
    input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
    if [ -n "$input" ] && [ -f "$input" ]; then
        echo "The failing input, $input, run again alone:" >&2
        grep -m 1 '^Base64: ' "$log" >&2 || true
        TMPDIR=$WORK/tmp ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0 \
            "build-fuzz/bin/fuzz_$name" "$input" </dev/null >"$log.again" 2>&1 || true
        log=$log.again
    fi
    # The report: from the broken invariant or the sanitizer's error to libFuzzer's summary.
    sed -n '/FUZZ INVARIANT BROKEN\|==ERROR\|runtime error\|ERROR: libFuzzer/,$p' "$log" |
        grep -v '^#[0-9]' | head -n 80 >&2
    return 1
}

run_fuzzers() {
    [ $# -gt 0 ] || set -- "${FUZZERS[@]}"
    local name
    for name in "$@"; do
        [ -n "${FUZZ_MAX_LEN[$name]:-}" ] ||
            { echo "No fuzz target $name; there are: ${FUZZERS[*]}" >&2 && return 1; }
    done
    echo "== libFuzzer targets into build-fuzz/"
    build build-fuzz fuzzers -DRATING_FUZZ=ON -DRATING_SANITIZE=OFF || return 1
    echo "== each fuzz target for $FUZZ_SECONDS s"
    local status=0
    for name in "$@"; do
        run_fuzzer "$name" || status=1
    done
    return $status
}

install_missing_packages "${RATING_SANITIZE_PACKAGES[@]}"
WORK=$(mktemp -d /tmp/rating-sanitize.XXXXXX)

stage=${1:-all}
[ $# -eq 0 ] || shift
status=0
case $stage in
tests) run_tests "$@" || status=1 ;;
fuzz) run_fuzzers "$@" || status=1 ;;
all)
    run_tests || status=1
    run_fuzzers || status=1
    ;;
*)
    echo "usage: scripts/sanitize.sh [tests [CTEST_ARG...] | fuzz [NAME...]]" >&2
    exit 2
    ;;
esac
if [ $status -ne 0 ]; then
    echo "== sanitizer and fuzz lane: FAILED" >&2
    exit 1
fi
echo "== sanitizer and fuzz lane: passed"
