#!/usr/bin/env bash
# Runs Debian's Audacity headless (Xvfb) with its scripting pipe, in a private HOME, for a test
# to drive (tests/host/AudacityTest.cpp).
#   audacity.sh <bundle.lv2> <work folder> [user presets]
# Audacity finds only this LV2 bundle. [user presets] is a file of pluginsettings.cfg sections
# (Audacity keeps its user presets there) added before the scripted run. The script writes
# <work>/ready when the scripting pipe can be opened, then waits for <work>/done (or four minutes)
# and stops Audacity. Audacity's files stay in <work>/home.
# Exit 0 after a run, 77 when Audacity or its scripting module is not installed (1 in a CI run),
# 1 otherwise.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <bundle.lv2> <work folder> [user presets]" >&2; exit 2; }
bundle="$(realpath "$1")" work="$(realpath "$2")" presets="${3:-}"
module=/usr/lib/audacity/modules/mod-script-pipe.so
here="$(cd "$(dirname "$0")/../../.." && pwd)"
source "$(dirname "$0")/../../../scripts/unavailable.sh"
command -v audacity >/dev/null 2>&1 || unavailable "audacity not installed (apt-get install audacity)"
[ -f "$module" ] || unavailable "Audacity's scripting module $module not installed"

# The pipe is one per user, at a fixed path: one scripted Audacity at a time.
exec 9> "/tmp/quorvane-audacity-$(id -u).lock"
flock -w 120 9 || { echo "another scripted Audacity did not finish" >&2; exit 1; }
pipes=("/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)")

export HOME="$work/home" LV2_PATH="$work/lv2"
config="$HOME/.config/audacity"
rm -rf "$HOME" "$LV2_PATH" "$work/ready" "$work/done"
mkdir -p "$config" "$LV2_PATH"
ln -s "$bundle" "$LV2_PATH/"

pid=""
stop() {
  [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null
  for _ in $(seq 1 50); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  [ -n "$pid" ] && kill -KILL -- "-$pid" 2>/dev/null
  pid=""
}
trap 'stop; rm -f "${pipes[@]}"' EXIT

# $1: 1 with the scripting module, 0 without. A fresh project folder each run, so no run finds
# another's unsaved project (Audacity would ask about recovering it); no splash screen; WAV
# exported as 32-bit float.
write_config() {
  rm -rf "$work/projects"
  mkdir -p "$work/projects"
  cat > "$config/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/projects
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
EOF
}

start() {
  setsid "$here/scripts/xvfb.sh" audacity > "$work/audacity-$1.log" 2>&1 &
  pid=$!
}

# wait_for <seconds> <command>: true once the command succeeds, false after the time or when
# Audacity has gone.
wait_for() {
  local i
  for i in $(seq 1 $(($1 * 5))); do
    eval "$2" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# First run, without the scripting module: Audacity checks a new plug-in in a second Audacity
# process of its own, which loads the modules too and would take the scripting pipe's files over.
write_config 0
start register
wait_for 60 'grep -qs "^Path=$(sed -n "s/^<\(https\?:[^>]*\)>$/\1/p" "$bundle/manifest.ttl" | head -n 1)$" "$config/pluginregistry.cfg"' \
  || { echo "Audacity did not register the plug-in" >&2; exit 1; }
sleep 1
stop

[ -n "$presets" ] && cat "$presets" >> "$config/pluginsettings.cfg"
write_config 1
rm -f "${pipes[@]}"
start scripted
# The project window is up once its unsaved project exists; commands sent earlier get no answer.
wait_for 60 'ls "$work/projects"/*.aup3unsaved >/dev/null 2>&1 && [ -p "${pipes[0]}" ]' \
  || { echo "Audacity did not start" >&2; exit 1; }
sleep 2
touch "$work/ready"
wait_for 240 '[ -e "$work/done" ]'
exit 0
