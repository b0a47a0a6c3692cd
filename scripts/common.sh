# Shared by the build scripts: one build tree per kind, ccache keyed to this checkout.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
jobs="${JOBS:-$(nproc)}"

# configure_and_build <build dir> <cmake args...> -- <targets...>
configure_and_build() {
  local dir="$1"; shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  cmake -S "$here" -B "$dir" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$dir" --parallel "$jobs" ${targets[@]:+--target "${targets[@]}"}
}

# The Windows x64 tree (build-windows/), cross-built with MinGW-w64 beside the native one: its
# image libraries come from scripts/windows-libs.sh (run by setup.sh), and it takes the faceplate
# artwork from the native tree's generator, so build/ builds quorvane_artwork first.
windows_args=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$here/cmake/WindowsToolchain.cmake"
              "-DQUORVANE_WINDOWS_LIBS=$here/build-windows/libs" "-DQUORVANE_NATIVE_BUILD=$here/build"
              -DQUORVANE_BUILD_BENCHMARKS=OFF)
windows_targets=(QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_Standalone quorvane_render)

# The Linux aarch64 tree (build-arm64/), cross-built against a sysroot of Debian's arm64 packages
# (scripts/arm64-sysroot.sh, run by setup.sh) and tested under qemu-aarch64; like the Windows tree,
# it takes its artwork from the native tree's generator.
arm64_args=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$here/cmake/Arm64Toolchain.cmake"
            "-DQUORVANE_ARM64_SYSROOT=$here/build-arm64/sysroot" "-DQUORVANE_NATIVE_BUILD=$here/build"
            -DQUORVANE_BUILD_BENCHMARKS=OFF)
arm64_targets=(QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_LV2 QuorvaneHarmonicTremolo_Standalone
               quorvane_render)
