#!/usr/bin/env bash
# Builds and runs the tests.
#   scripts/test.sh              what CI runs: every test in the Release tree, then the unit tests
#                                again in an address/undefined-behaviour sanitizer tree, then the
#                                Windows tree's tests under Wine and the arm64 tree's under qemu
#   scripts/test.sh --release    the Release tree only
#   scripts/test.sh --windows    the Windows tree only (with what it needs of the Release tree)
#   scripts/test.sh --arm64      the Linux aarch64 tree only, under qemu-aarch64 (with what it
#                                needs of the Release tree)
#   scripts/test.sh --sanitize   every test that can run instrumented, in the sanitizer tree
#   scripts/test.sh --tsan       the threading and real-time tests in a thread-sanitizer tree
#   scripts/test.sh --loaded     not in CI: the timing-sensitive and host tests in the Release tree,
#                                each repeated until it fails (20 runs at most), beside two other
#                                CPU-bound jobs (stress-ng --cpu 2)
# In CI (CI set, as .ci/run does) a missing validator, host or Wine fails the run; elsewhere the
# tests that need it are skipped, and the run says so first.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$here/scripts/unavailable.sh"
bash "$here/scripts/setup.sh"
# The product's code is laid out by .clang-format before anything is built.
"$here/scripts/format.sh" --check

# sanitizer_args "<flags>": a RelWithDebInfo tree with every compile and link instrumented (the
# thread sanitizer needs the framework's locks and atomics instrumented too).
sanitizer_args() {
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCHMARKS=OFF -DQUORVANE_EXPORT_ENTRY_POINTS_ONLY=OFF
        "-DCMAKE_CXX_FLAGS=$1 -fno-omit-frame-pointer" "-DCMAKE_C_FLAGS=$1 -fno-omit-frame-pointer")
  for kind in EXE SHARED MODULE; do args+=("-DCMAKE_${kind}_LINKER_FLAGS=$1"); done
}

# run_tests <dir> <ctest arguments>: runs a built tree's tests on a display of their own.
run_tests() {
  local dir="$1"; shift
  (cd "$dir" && "$here/scripts/xvfb.sh" ctest --output-on-failure --timeout 900 -j "$jobs" "$@")
}

# run_tree <dir> <targets> -- <ctest arguments>: configures, builds and runs one tree's tests.
run_tree() {
  local dir="$1"; shift
  local targets=()
  while [ "$1" != -- ]; do targets+=("$1"); shift; done
  shift
  configure_and_build "$dir" "${args[@]}" -- "${targets[@]}"
  run_tests "$dir" "$@"
}

# The address/undefined-behaviour tree: our own code instrumented, the framework built exactly as
# in the Release tree, so the build cache serves its objects to both trees. Outside hosts cannot
# load instrumented plug-ins; the layout's fuzz inputs reach the framework's own number-reader
# overflow, which only the fuzz tree (recoverable) suppresses.
sanitize() {
  args=(-DCMAKE_BUILD_TYPE=Release -DQUORVANE_SANITIZE=address,undefined -DQUORVANE_BUILD_BENCHMARKS=OFF
        -DQUORVANE_EXPORT_ENTRY_POINTS_ONLY=OFF -DCMAKE_CXX_FLAGS= -DCMAKE_C_FLAGS=)
  for kind in EXE SHARED MODULE; do args+=("-DCMAKE_${kind}_LINKER_FLAGS=-fsanitize=address,undefined"); done
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

# The Windows tree: cross-built, its tests run under Wine in prefixes made for this run only
# (scripts/wine.sh), on the test display. It needs the native tree's artwork generator, and its
# tests compare with the native renderer, gallery and test binary.
windows() {
  args=(-DCMAKE_BUILD_TYPE=Release)
  configure_and_build "$here/build" "${args[@]}" -- quorvane_artwork quorvane_render quorvane_gallery quorvane_tests
  args=("${windows_args[@]}")
  QUORVANE_WINE_ROOT="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wine-XXXXXX")"
  export QUORVANE_WINE_ROOT
  trap 'for p in "$QUORVANE_WINE_ROOT"/prefix-*; do WINEPREFIX="$p" /usr/lib/wine/wineserver -k 2>/dev/null || true; done
        rm -rf "$QUORVANE_WINE_ROOT"' EXIT
  run_tree "$here/build-windows" "${windows_targets[@]}" quorvane_tests --
}

# The Linux aarch64 tree: cross-built against its sysroot, its tests run under qemu-aarch64 on the
# test display. It needs the native tree's artwork generator, and its tests compare with the
# native renderer, gallery, LV2 bundle and bare LV2 host.
arm64() {
  args=(-DCMAKE_BUILD_TYPE=Release)
  configure_and_build "$here/build" "${args[@]}" -- quorvane_artwork quorvane_render quorvane_gallery quorvane_lv2_probe \
    QuorvaneHarmonicTremolo_LV2 QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_Standalone
  args=("${arm64_args[@]}")
  run_tree "$here/build-arm64" "${arm64_targets[@]}" quorvane_tests --
}

validators="${QUORVANE_VALIDATORS:-$here/../shared/validators}"
# report_skips native|windows...: what the run's trees need that this machine lacks. A developer's
# run goes on without those tests; a CI run stops here, as it would pass with no host coverage.
report_skips() {
  local missing=() part
  for part in "$@"; do
    if [ "$part" = native ]; then
      [ -x "$validators/pluginval" ] && [ -x "$validators/validator" ] || missing+=("no validators at $validators: the Validators.* tests")
      command -v ardour7-lua >/dev/null 2>&1 || missing+=("Ardour is not installed: the Ardour tests")
      command -v audacity >/dev/null 2>&1 || missing+=("Audacity is not installed: the Audacity test")
    else
      [ -x "$validators/windows/pluginval.exe" ] && [ -x "$validators/windows/validator.exe" ] \
        || missing+=("no Windows validators at $validators/windows: the Windows.Validators.* tests")
      [ -x /usr/lib/wine/wine64 ] || missing+=("Wine is not installed: every Windows.* test")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if in_ci; then
    printf 'test: %s cannot run, and a CI run needs them\n' "${missing[@]}" >&2
    exit 1
  fi
  printf 'test: %s are skipped\n' "${missing[@]}"
}

# The tests that wait on threads, timers or the message loop; with the host tests, what the
# loaded run repeats.
timing_sensitive="ThreadSafety|Realtime|Processor\\.|Editor|Keyboard|Switches|UpdateCheck|UpdateNotice|PresetBar|HelpText|PresetPower"

case "${1:-}" in
  ""|--release)
    args=(-DCMAKE_BUILD_TYPE=Release)
    if [ -z "${1:-}" ]; then report_skips native windows; else report_skips native; fi
    run_tree "$here/build" quorvane_tests quorvane_host_tests --
    if [ -z "${1:-}" ]; then
      sanitize
      run_tree "$here/build-sanitize" quorvane_tests quorvane_host_tests -- -L unit -E "FuzzReplay.layout"
      # Instances made, used and destroyed at any moment, and the editor's window closed under it,
      # instrumented: whatever outlives what it touches shows here as a use after free.
      (cd "$here/build-sanitize" && "$here/scripts/xvfb.sh" \
         ctest --output-on-failure --timeout 900 -j "$jobs" -R "Teardown")
      windows
      arm64
    fi
    ;;
  --windows)
    report_skips windows
    windows
    ;;
  --arm64)
    arm64
    ;;
  --sanitize)
    sanitize
    # The packages are made from Release trees only (Package.Debian).
    run_tree "$here/build-sanitize" quorvane_tests quorvane_host_tests -- -E "Validators|Ardour|Audacity|FuzzReplay.layout|HostedBinaries|Package"
    ;;
  --tsan)
    sanitizer_args "-fsanitize=thread"
    # The compiler warns under this sanitizer about the framework's inline fences; not our code's.
    args+=(-DQUORVANE_WARNINGS_AS_ERRORS=OFF)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
    run_tree "$here/build-tsan" quorvane_tests quorvane_host_tests -- -R "ThreadSafety|Realtime|HostContract|UpdateCheck|Editor"
    ;;
  --loaded)
    args=(-DCMAKE_BUILD_TYPE=Release)
    report_skips native
    configure_and_build "$here/build" "${args[@]}" -- quorvane_tests quorvane_host_tests
    stress-ng --cpu 2 --quiet &
    load=$!
    trap 'kill "$load" 2>/dev/null || true' EXIT
    run_tests "$here/build" -L host --repeat until-fail:20
    run_tests "$here/build" -R "$timing_sensitive" --repeat until-fail:20
    ;;
  *)
    echo "usage: scripts/test.sh [--release|--sanitize|--tsan|--windows|--arm64|--loaded]" >&2
    exit 2
    ;;
esac
