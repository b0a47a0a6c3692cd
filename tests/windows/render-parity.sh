#!/usr/bin/env bash
# The Windows renderer gives the native renderer's output: every factory preset run over the
# gallery's test signal with a transport at 120 BPM (the synced presets lock to the beat), compared
# sample by sample. Prints the largest difference per preset; fails above 1e-6.
#   render-parity.sh <native build tree> <quorvane-render.exe>
set -euo pipefail
native="$1" windows="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

source "$here/tests/parity.sh"
"$native/quorvane_gallery" gallery > /dev/null
cp gallery/test-signal.wav in.wav
factory_presets "$native"
for preset in "${presets[@]}"; do
  "$native/quorvane-render" in.wav linux.wav --preset "$preset" --bpm 120 > /dev/null
  # Relative names: the Windows program sees this folder as its working folder.
  "$here/scripts/wine.sh" "$windows" in.wav windows.wav --preset "$preset" --bpm 120 > /dev/null
  compare "$preset: max |linux - windows|" 1e-6 <(wav_frames linux.wav) <(wav_frames windows.wav)
done
echo "render parity over ${#presets[@]} factory presets: largest difference $worst"
exit $status
