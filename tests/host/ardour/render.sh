#!/usr/bin/env bash
# Renders the test noise through one of our plug-ins in a headless Ardour 7 session.
#   render.sh LV2|VST3 <bundle> <bpm> <samples> <preset> <out.wav>
# Exit 0 with <out.wav> written, 77 when Ardour is not installed, 1 otherwise.
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: $0 LV2|VST3 <bundle> <bpm> <samples> <preset> <out.wav>" >&2; exit 2; }
format="$1" bundle="$(realpath "$2")" bpm="$3" samples="$4" preset="$5" out="$6"
here="$(cd "$(dirname "$0")" && pwd)"
command -v ardour7-lua >/dev/null 2>&1 || { echo "ardour7-lua not installed" >&2; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
config="$HOME/.config/ardour7"
mkdir -p "$config/scripts" "$config/export" "$HOME/.lv2" "$HOME/.vst3" "$work/out"
cp "$here/test-noise.lua" "$config/scripts/quorvane_test_noise.lua"
cp "$here/export-f32.format" "$config/export/quorvane-f32.format"
cp "$here/export-f32.preset" "$config/export/quorvane-f32.preset"

if [ "$format" = LV2 ]; then
  ln -s "$bundle" "$HOME/.lv2/"
  plugin="$(sed -n 's/^<\(https\?:[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n 1)"
  export LV2_PATH="$HOME/.lv2"
else
  ln -s "$bundle" "$HOME/.vst3/"
  plugin="$(basename "$bundle" .vst3)"
  # Ardour's session tool only instantiates VST3 plug-ins its scanner has indexed.
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/$(basename "$bundle")" \
    || { echo "VST3 scan failed" >&2; exit 1; }
fi

# Ardour's session tool crashes now and then on its own (heap corruption at start-up or on exit,
# with or without our plug-in): a run that dies before writing the export is tried again, five
# times at most. One that crashes after a complete export counts, so the log decides, not the exit code.
for attempt in 1 2 3 4 5; do
  rm -rf "$work/session" "$work/out"/*
  QV_FORMAT="$format" QV_PLUGIN="$plugin" QV_BPM="$bpm" QV_SAMPLES="$samples" QV_PRESET="$preset" \
  QV_SESSION="$work/session" QV_FOLDER="$work/out" QV_NAME=render \
    timeout -k 10 45 ardour7-lua "$here/render.lua" > "$work/log" 2>&1
  status=$?
  wav="$(find "$work/out" -name '*.wav' | head -n 1)"
  if grep -q "^rendered $samples samples" "$work/log" && [ -n "$wav" ] && [ -s "$wav" ]; then
    cp "$wav" "$out"
    exit 0
  fi
  echo "Ardour render attempt $attempt failed (exit $status):" >&2
  grep -v "^\[ERROR\]: Ignored format\|^$" "$work/log" | tail -n 40 >&2
  # A script error is not a crash: trying again would not help.
  grep -q "^Error:" "$work/log" && exit 1
done
exit 1
