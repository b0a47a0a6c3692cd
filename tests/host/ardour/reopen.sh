#!/usr/bin/env bash
# A musician's session round trip through one of our plug-ins in headless Ardour 7: one process
# inserts it, loads a factory preset through Ardour's preset API, turns controls and saves; a new
# process reopens the session, reads every control and saves again (reopen.lua).
#   reopen.sh LV2|VST3 <bundle> <preset> <params> <settings> <out folder>
# <params> is "id=Name;..." for every parameter (identifier and the name hosts show); <settings> is
# "id=proportion;..." for the controls turned after the preset. <out folder> receives save.log and
# reopen.log, and the session as saved by each process: saved/ (with the snapshot preset.ardour,
# taken right after the preset) and reopened/.
# Exit 0 when both processes did their work, 77 when Ardour is not installed, 1 otherwise.
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: $0 LV2|VST3 <bundle> <preset> <params> <settings> <out folder>" >&2; exit 2; }
format="$1" out="$6"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour.sh"
ardour_prepare "$format" "$2"
mkdir -p "$out"

export QV_FORMAT="$format" QV_PLUGIN="$plugin" QV_PRESET="$3" QV_PARAMS="$4" QV_SET="$5"
QV_STEP=save QV_SESSION="$work/saved" \
  ardour_run 'rm -rf "$work/saved"' "$here/reopen.lua" "$out/save.log" 'grep -q "^done save" "$out/save.log"' \
  || exit 1
QV_STEP=reopen QV_SESSION="$work/reopened" \
  ardour_run 'rm -rf "$work/reopened" && cp -a "$work/saved" "$work/reopened"' "$here/reopen.lua" "$out/reopen.log" \
             'grep -q "^done reopen" "$out/reopen.log"' \
  || exit 1
rm -rf "$out/saved" "$out/reopened"
cp -a "$work/saved" "$work/reopened" "$out/"
