#!/usr/bin/env bash
# The arm64 renderer, under the emulator, gives the native renderer's output: every factory preset
# run over the gallery's test signal with a transport at 120 BPM (the synced presets lock to the
# beat), compared sample by sample. Prints the largest difference per preset; fails above 1e-5.
#   render-parity.sh <native build tree> "<emulator command>" <arm64 quorvane-render>
set -euo pipefail
native="$1" emulator="$2" arm64="$3"
source "$(cd "$(dirname "$0")/.." && pwd)/parity.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$native/quorvane_gallery" gallery > /dev/null
cp gallery/test-signal.wav in.wav
factory_presets "$native"
for preset in "${presets[@]}"; do
  "$native/quorvane-render" in.wav native.wav --preset "$preset" --bpm 120 > /dev/null
  # shellcheck disable=SC2086 # the emulator's command is its words
  $emulator "$arm64" in.wav arm64.wav --preset "$preset" --bpm 120 > /dev/null
  compare "$preset: max |x86-64 - arm64|" 1e-5 <(wav_frames native.wav) <(wav_frames arm64.wav)
done
echo "render parity over ${#presets[@]} factory presets: largest difference $worst"
exit $status
