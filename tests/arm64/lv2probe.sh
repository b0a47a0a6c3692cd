#!/usr/bin/env bash
# The arm64 LV2 bundle in the bare lilv host built for arm64, both under the emulator, against the
# native bundle in the native host: the same description as lilv reads it, the same audio after
# every factory preset (the gallery's test signal, within 1e-5), and instances made, used (the
# plug-in's own UI among it) and freed as a musician trying the plug-in would.
#   lv2probe.sh <native build tree> "<emulator command>" <arm64 quorvane_lv2_probe> <arm64 .lv2 bundle>
set -euo pipefail
native="$1" emulator="$2" probe="$3" bundle="$4"
native_bundle="$(echo "$native"/QuorvaneHarmonicTremolo_artefacts/Release/LV2/*.lv2)"
source "$(cd "$(dirname "$0")/.." && pwd)/parity.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# shellcheck disable=SC2086 # the emulator's command is its words
arm64() { $emulator "$probe" "$bundle" "$@"; }
x86() { "$native/tests/quorvane_lv2_probe" "$native_bundle" "$@"; }

# Sorted: lilv lists a port's properties and points in an order of its own store's making.
x86 <<< describe | sort > native.txt
arm64 <<< describe | sort > arm64.txt
diff -u native.txt arm64.txt || { echo "the arm64 bundle describes itself otherwise"; exit 1; }
echo "description: $(grep -c '^port ' arm64.txt) control ports, as in the native bundle"

"$native/quorvane_gallery" gallery > /dev/null
wav_frames gallery/test-signal.wav > in.raw
factory_presets "$native"
for preset in "${presets[@]}"; do
  printf 'preset %s\nrender in.raw native.raw\n' "$preset" | x86 > /dev/null
  printf 'preset %s\nrender in.raw arm64.raw\n' "$preset" | arm64 > /dev/null
  compare "$preset: max |x86-64 - arm64|" 1e-5 native.raw arm64.raw
done
echo "LV2 parity over ${#presets[@]} factory presets: largest difference $worst"

arm64 teardown 20 7 > teardown.txt 2>&1 || { cat teardown.txt; exit 1; }
grep "^teardown:" teardown.txt
exit $status
