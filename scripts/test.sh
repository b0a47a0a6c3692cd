#!/usr/bin/env bash
# Builds the Release tree and runs every test.
#   scripts/test.sh              the tests (what CI runs)
#   scripts/test.sh --sanitize   the same tests in an address/undefined-behaviour sanitizer tree
#   scripts/test.sh --tsan       the threading and real-time tests in a thread-sanitizer tree
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"

# sanitizer_args "<flags>": a RelWithDebInfo tree with every compile and link instrumented.
sanitizer_args() {
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCHMARKS=OFF -DQUORVANE_EXPORT_ENTRY_POINTS_ONLY=OFF
        "-DCMAKE_CXX_FLAGS=$1 -fno-omit-frame-pointer" "-DCMAKE_C_FLAGS=$1 -fno-omit-frame-pointer")
  for kind in EXE SHARED MODULE; do args+=("-DCMAKE_${kind}_LINKER_FLAGS=$1"); done
}

dir="$here/build"
args=(-DCMAKE_BUILD_TYPE=Release)
filter=()
case "${1:-}" in
  --sanitize)
    dir="$here/build-sanitize"
    sanitizer_args "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # Outside hosts cannot load instrumented plug-ins; the layout's fuzz inputs reach the
    # framework's own number-reader overflow, which only the fuzz tree (recoverable) suppresses.
    filter=(-E "Validators|ArdourRender|FuzzReplay.layout|HostedBinaries")
    ;;
  --tsan)
    dir="$here/build-tsan"
    sanitizer_args "-fsanitize=thread"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
    filter=(-R "ThreadSafety|Realtime|HostContract|UpdateCheck|Editor")
    ;;
esac

configure_and_build "$dir" "${args[@]}" -- quorvane_tests quorvane_host_tests
cd "$dir"
validators="${QUORVANE_VALIDATORS:-$here/../shared/validators}"
[ -x "$validators/pluginval" ] || echo "test: no validators at $validators: the Validators.* tests are skipped"
command -v ardour7-lua >/dev/null 2>&1 || echo "test: Ardour is not installed: the ArdourRender tests are skipped"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 900 -j "$jobs" "${filter[@]}"
