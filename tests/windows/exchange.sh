#!/usr/bin/env bash
# Presets and host states cross between the builds: each build writes a user preset and a host
# state (the Exchange tests, tests/windows/ExchangeTest.cpp), then each reads the other's. The
# Windows runs share one user profile, so on the way the Windows preset is looked for where the
# design puts it, from outside Wine, and a second Windows program (the renderer) finds it by name.
#   exchange.sh <native quorvane_tests> <quorvane_tests.exe> <quorvane-render.exe>
set -euo pipefail
native="$1" windows="$2" render="$3"
here="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/exchange"
export QUORVANE_WINE_PROFILE="$dir/profile"

# one <native|windows> <test>: runs one Exchange test in that build; it must run and pass.
one() {
  local log="$dir/log"
  if [ "$1" = native ]; then
    QUORVANE_EXCHANGE="$dir/exchange" "$native" --gtest_filter="Exchange.$2" > "$log" 2>&1 || { cat "$log"; exit 1; }
  else
    QUORVANE_EXCHANGE="Z:$dir/exchange" "$here/scripts/wine.sh" "$windows" --gtest_filter="Exchange.$2" > "$log" 2>&1 \
      || { cat "$log"; exit 1; }
  fi
  grep -q "^\[  PASSED  \] 1 test" "$log" || { cat "$log"; echo "$1 build: Exchange.$2 did not run"; exit 1; }
  echo "$1 build: Exchange.$2 passed"
}

one native WritesAPresetAndAHostState
one windows WritesAPresetAndAHostState

saved="$dir/profile/AppData/Roaming/Application Support/Quorvane DSP/Presets/Harmonic Tremolo/Saved on windows.quorvane-preset"
[ -f "$saved" ] || { echo "no preset at %APPDATA%\\Application Support\\Quorvane DSP\\Presets\\Harmonic Tremolo"; exit 1; }
echo "windows build: the preset is at %APPDATA%\\Application Support\\Quorvane DSP\\Presets\\Harmonic Tremolo"

# Another Windows program, run afterwards, lists the preset: a tenth of a second of silence
# rendered with it by name (a name it does not find is refused with exit code 2).
{ printf 'RIFF\x24\x03\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x00\x03\x00\x00'
  head -c 768 /dev/zero; } > "$dir/silence.wav"
(cd "$dir" && "$here/scripts/wine.sh" "$render" silence.wav out.wav --preset "saved on windows" > "$dir/log" 2>&1) \
  || { cat "$dir/log"; echo "the Windows renderer did not find the preset"; exit 1; }
echo "windows renderer: found and applied \"Saved on windows\""

one native ReadsThePresetAndTheHostStateOfTheOtherBuild
one windows ReadsThePresetAndTheHostStateOfTheOtherBuild
