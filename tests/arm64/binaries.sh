#!/usr/bin/env bash
# What the arm64 binaries are and need, read from their ELF headers and dynamic sections: each is
# aarch64 code, needs the very libraries its native build needs (nothing more for the boards to
# carry), and exports what its format's hosts look up and nothing else.
#   binaries.sh <native build tree> <arm64 build tree>
set -euo pipefail
native="$1" arm64="$2"
artefacts=QuorvaneHarmonicTremolo_artefacts/Release
name="$(sed -n 's/^QUORVANE_PRODUCT_NAME:STRING=//p' "$arm64/CMakeCache.txt")"
status=0
fail() { echo "FAIL: $*"; status=1; }

# check <path under the build trees, with ARCH for the VST3's folder> <expected exports...>
check() {
  local path="$1" arm="$arm64/${1//ARCH/aarch64}" x86="$native/${1//ARCH/x86_64}"; shift
  local machine needed native_needed exports
  machine="$(readelf -h "$arm" | sed -n 's/^ *Machine: *//p')"
  [ "$machine" = AArch64 ] || fail "$path is built for $machine"
  # The dynamic loader is each architecture's own.
  needed="$(readelf -d "$arm" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | sort)"
  native_needed="$(readelf -d "$x86" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | sort)"
  [ "$needed" = "$native_needed" ] || fail "$path needs $(echo $needed), its native build $(echo $native_needed)"
  exports="$(aarch64-linux-gnu-nm -D --defined-only "$arm" | awk '{ print $3 }' | sort)"
  [ "$exports" = "$(printf '%s\n' "$@" | sed '/^$/d' | sort)" ] || fail "$path exports $(echo ${exports:-nothing}), not ${*:-nothing}"
  local glibc
  glibc="$(aarch64-linux-gnu-objdump -T "$arm" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)"
  echo "$(basename "$arm"): $(stat -c %s "$arm") bytes; needs $(echo $needed); newest C library symbol $glibc; exports $(echo ${exports:-nothing})"
}
check "$artefacts/LV2/$name.lv2/lib$name.so" lv2_descriptor lv2ui_descriptor
check "$artefacts/VST3/$name.vst3/Contents/ARCH-linux/$name.so" GetPluginFactory ModuleEntry ModuleExit
check "$artefacts/Standalone/$name" ""
check quorvane-render ""
exit $status
