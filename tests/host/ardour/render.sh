#!/usr/bin/env bash
# Renders the test noise through one of our plug-ins in a headless Ardour 7 session.
#   render.sh LV2|VST3 <bundle> <bpm> <samples> <preset> <out.wav>
# Exit 0 with <out.wav> written, 77 when Ardour is not installed, 1 otherwise.
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: $0 LV2|VST3 <bundle> <bpm> <samples> <preset> <out.wav>" >&2; exit 2; }
format="$1" bpm="$3" samples="$4" preset="$5" out="$6"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour.sh"
ardour_prepare "$format" "$2"

config="$HOME/.config/ardour7"
mkdir -p "$config/export" "$work/out"
cp "$here/test-noise.lua" "$config/scripts/quorvane_test_noise.lua"
cp "$here/export-f32.format" "$config/export/quorvane-f32.format"
cp "$here/export-f32.preset" "$config/export/quorvane-f32.preset"

export QV_FORMAT="$format" QV_PLUGIN="$plugin" QV_BPM="$bpm" QV_SAMPLES="$samples" QV_PRESET="$preset" \
       QV_SESSION="$work/session" QV_FOLDER="$work/out" QV_NAME=render
rendered() {
  wav="$(find "$work/out" -name '*.wav' | head -n 1)"
  grep -q "^rendered $samples samples" "$work/log" && [ -n "$wav" ] && [ -s "$wav" ]
}
ardour_run 'rm -rf "$work/session" "$work/out"/*' "$here/render.lua" "$work/log" rendered || exit 1
cp "$wav" "$out"
