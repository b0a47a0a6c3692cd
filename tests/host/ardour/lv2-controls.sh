#!/usr/bin/env bash
# Ardour's own controls of our LV2 across a session's life, in headless Ardour 7 (lv2-controls.lua):
# one process inserts it, loads a factory preset, turns controls and bypasses it from the strip,
# saving a snapshot after each; a new process reopens the session and saves it again.
#   lv2-controls.sh <bundle.lv2> <preset> <settings> <out folder>
# <settings> is "Name=value;..." in the controls' own units. <out folder> receives save.log and
# reopen.log, and the session folder as each process left it: saved/ (snapshots insert, preset,
# controls (after the edits) and bypassed) and reopened/ (snapshot reopened; Ardour drops the
# plug-in states of the snapshots it did not open).
# Exit 0 when both processes did their work, 77 when Ardour is not installed, 1 otherwise.
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: $0 <bundle.lv2> <preset> <settings> <out folder>" >&2; exit 2; }
out="$4"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ardour.sh"
ardour_prepare LV2 "$1"
mkdir -p "$out"

export QV_PLUGIN="$plugin" QV_PRESET="$2" QV_SET="$3"
QV_STEP=save QV_SESSION="$work/saved" \
  ardour_run 'rm -rf "$work/saved"' "$here/lv2-controls.lua" "$out/save.log" 'grep -q "^done save" "$out/save.log"' \
  || exit 1
QV_STEP=reopen QV_SESSION="$work/reopened" \
  ardour_run 'rm -rf "$work/reopened" && cp -a "$work/saved" "$work/reopened"' "$here/lv2-controls.lua" "$out/reopen.log" \
             'grep -q "^done reopen" "$out/reopen.log"' \
  || exit 1
rm -rf "$out/saved" "$out/reopened"
cp -a "$work/saved" "$work/reopened" "$out/"
