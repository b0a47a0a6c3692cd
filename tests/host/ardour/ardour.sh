# Shared by the scripts that drive Ardour's headless session tool; sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/unavailable.sh"

# ardour_prepare LV2|VST3 <bundle>: a private HOME in $work (removed on exit) where Ardour finds
# only this bundle; sets $plugin to what new_plugin wants (LV2 URI or VST3 name). Exits 77 when
# Ardour is not installed (fails in a CI run).
ardour_prepare() {
  local format="$1" bundle
  bundle="$(realpath "$2")"
  command -v ardour7-lua >/dev/null 2>&1 || unavailable "ardour7-lua not installed (apt-get install ardour)"

  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  export HOME="$work/home"
  mkdir -p "$HOME/.config/ardour7/scripts" "$HOME/.lv2" "$HOME/.vst3"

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
}

# ardour_run <reset command> <script.lua> <log> <check command>: runs the script until the check
# (which may read the log) succeeds. Ardour's session tool crashes now and then on its own (heap corruption at
# start-up or on exit, with or without our plug-in): a run that dies before its work is done is
# tried again, five times at most, each after the reset command. One that crashes after the work
# counts, so the log decides, not the exit code. A script error is not a crash: it fails at once.
ardour_run() {
  local reset="$1" script="$2" log="$3" check="$4" attempt status combined
  # The script runs with the shared functions of common.lua put before it.
  combined="$(mktemp "${TMPDIR:-/tmp}/quorvane-ardour-XXXXXX.lua")"
  cat "$(dirname "${BASH_SOURCE[0]}")/common.lua" "$script" > "$combined"
  for attempt in 1 2 3 4 5; do
    eval "$reset"
    timeout -k 10 45 ardour7-lua "$combined" > "$log" 2>&1
    status=$?
    eval "$check" && { rm -f "$combined"; return 0; }
    echo "Ardour attempt $attempt of $(basename "$script") failed (exit $status):" >&2
    grep -v "^\[ERROR\]: Ignored format\|^$" "$log" | tail -n 40 >&2
    grep -q "^Error:" "$log" && { rm -f "$combined"; return 1; }
  done
  rm -f "$combined"
  return 1
}
