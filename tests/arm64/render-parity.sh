#!/usr/bin/env bash
# The arm64 renderer, under the emulator, gives the native renderer's output: every factory preset
# run over the gallery's test signal with a transport at 120 BPM (the synced presets lock to the
# beat), compared sample by sample. Prints the largest difference per preset; fails above 1e-5.
#   render-parity.sh <native build tree> "<emulator command>" <arm64 quorvane-render>
set -euo pipefail
native="$1" emulator="$2" arm64="$3"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$native/quorvane_gallery" gallery > /dev/null
cp gallery/test-signal.wav in.wav
mapfile -t presets < <("$native/quorvane-render" --help | sed -n '/^Factory presets:/,/^User presets:/p' | grep -o '"[^"]*"' | tr -d '"')
[ ${#presets[@]} -gt 0 ] || { echo "no factory presets in the renderer's help"; exit 1; }

# samples <file.wav>: the 32-bit float samples after the data chunk's header, one per line.
samples() {
  local at
  at=$(grep -obUa data "$1" | head -n 1 | cut -d: -f1)
  tail -c +$((at + 9)) "$1" | od -An -v -w4 -t f4
}

worst=0 status=0
for preset in "${presets[@]}"; do
  "$native/quorvane-render" in.wav native.wav --preset "$preset" --bpm 120 > /dev/null
  # shellcheck disable=SC2086 # the emulator's command is its words
  $emulator "$arm64" in.wav arm64.wav --preset "$preset" --bpm 120 > /dev/null
  difference=$(paste <(samples native.wav) <(samples arm64.wav) | awk '
    NF != 2 { bad = 1 }
    { d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d; n++ }
    END { if (bad || n == 0) print "unequal-length"; else printf "%.3g\n", m }')
  echo "$preset: max |x86-64 - arm64| = $difference"
  if [ "$difference" = unequal-length ] || awk -v d="$difference" 'BEGIN { exit !(d > 1e-5) }'; then
    status=1
  else
    worst=$(awk -v a="$worst" -v b="$difference" 'BEGIN { print (b > a ? b : a) }')
  fi
done
echo "render parity over ${#presets[@]} factory presets: largest difference $worst"
exit $status
