#!/usr/bin/env bash
# Builds the Release tree and runs every test.
#   scripts/test.sh              the tests (what CI runs)
#   scripts/test.sh --sanitize   the same tests in an address/undefined-behaviour sanitizer tree
#   scripts/test.sh --tsan       the threading and real-time tests in a thread-sanitizer tree
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"

dir="$here/build"
args=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$here/build-sanitize"
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCHMARKS=OFF
        "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
        "-DCMAKE_C_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer"
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
        "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined")
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

filter=()
if [ "${1:-}" = "--tsan" ]; then
  dir="$here/build-tsan"
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCHMARKS=OFF
        "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
        "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread"
        "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread")
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
  filter=(-R "ThreadSafety|Realtime|HostContract|UpdateCheck|Editor")
fi

configure_and_build "$dir" "${args[@]}" -- quorvane_tests
cd "$dir"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 600 -j "$jobs" "${filter[@]}"
