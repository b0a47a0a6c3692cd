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
