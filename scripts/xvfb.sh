#!/usr/bin/env bash
# Runs a command on a virtual X display of its own:
#   scripts/xvfb.sh [-s "server arguments"] command [arguments...]
# The server takes a free display number itself (-displayfd), so runs side by side never share
# one. (xvfb-run -a looks for a number whose lock file is missing, and two started at once can
# take the same: one then runs on the other's server and loses its connection when that goes.)
set -uo pipefail
server_args="-screen 0 1920x1080x24"
if [ "${1:-}" = -s ]; then
  server_args="$2"
  shift 2
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-xvfb-XXXXXX")"
mkfifo "$dir/display"
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT HUP

# The server writes its number once it accepts connections; if it cannot start, the pipe closes.
number=""
read -r -t 60 number < "$dir/display" || true
if [ -z "$number" ]; then
  echo "xvfb.sh: the virtual display did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi

DISPLAY=":$number" "$@"
exit $?
