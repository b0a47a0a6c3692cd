#!/usr/bin/env bash
# Runs a Windows program under Wine, as the test command and CTest do (the Windows tree's
# cross-compiling emulator):
#   scripts/wine.sh <program.exe> [arguments...]
# Every run starts from a fresh user profile, so presets, settings and caches written by one run
# never reach another, and nothing outside the run's folder is touched. The Wine prefixes are made
# once per test run (a first start takes 10-30 s) and shared out one run at a time, so runs in
# parallel each have their own.
#   QUORVANE_WINE_ROOT     folder of the prefixes (the test command makes one per run; default
#                          /tmp/quorvane-wine-<uid>)
#   QUORVANE_WINE_TIMEOUT  seconds before the program is stopped (default 600)
#   QUORVANE_WINE_PROFILE  a folder that keeps the user profile from one run to the next, for
#                          checks that span programs (made fresh when empty)
# Exit status: the program's; 124 on time-out; 77 (skipped) when Wine is not installed, which
# fails a CI run.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/unavailable.sh"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || unavailable "Wine ($wine) is not installed; scripts/setup.sh installs it"
root="${QUORVANE_WINE_ROOT:-${TMPDIR:-/tmp}/quorvane-wine-$(id -u)}"
mkdir -p "$root"

if [ "${1:-}" != --in-slot ]; then
  # Take the first free prefix; the lock is held by flock itself, not by Wine's processes.
  slots="${QUORVANE_WINE_SLOTS:-$(nproc)}"
  while :; do
    for ((i = 0; i < slots; ++i)); do
      flock -n -o -E 75 "$root/slot-$i.lock" "$0" --in-slot "$i" "$@"
      status=$?
      [ $status -eq 75 ] || exit $status
    done
    sleep 0.2
  done
fi

slot="$2"; shift 2
export WINEPREFIX="$root/prefix-$slot" WINEDEBUG=-all HOME="$root/home-$slot"
# No downloads of Wine's .NET and HTML engines, no sound card (tests play nothing); a crash ends
# the program instead of opening a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
user="$(id -un)"
profile="$WINEPREFIX/drive_c/users/$user"

if [ ! -f "$WINEPREFIX/.quorvane-ready" ]; then
  rm -rf "$WINEPREFIX" "$HOME"
  mkdir -p "$HOME"
  timeout -k 10 300 "$wine" wineboot -i > /dev/null 2>&1 \
    && timeout -k 10 60 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f > /dev/null 2>&1 \
    && timeout -k 10 60 /usr/lib/wine/wineserver -w \
    || { echo "wine.sh: could not set up the Wine prefix $WINEPREFIX" >&2; exit 1; }
  cp -a "$profile" "$WINEPREFIX/profile.fresh"
  touch "$WINEPREFIX/.quorvane-ready"
fi

# A fresh profile (application data, temporary files) or the kept one, and an empty home for the
# documents folders.
rm -rf "$profile" "$HOME"
if [ -n "${QUORVANE_WINE_PROFILE:-}" ]; then
  mkdir -p "$QUORVANE_WINE_PROFILE"
  [ -n "$(ls -A "$QUORVANE_WINE_PROFILE")" ] || cp -a "$WINEPREFIX/profile.fresh/." "$QUORVANE_WINE_PROFILE/"
  ln -s "$(cd "$QUORVANE_WINE_PROFILE" && pwd)" "$profile"
else
  cp -a "$WINEPREFIX/profile.fresh" "$profile"
fi
mkdir -p "$HOME"

# The prefix's server outlives a run by a little, so the next run starts without Wine's services
# starting again. Neither it nor the services a run may start must hold the caller's output
# streams (CTest waits for them to close), so the program writes into files passed on after it.
# Once in several hundred runs on a loaded machine a program failed at once without writing
# anything (cause unknown; the same test passed when run again): such a run, not a time-out, is
# repeated once, and the repetition is reported.
out="$root/slot-$slot.out"
for attempt in 1 2; do
  /usr/lib/wine/wineserver -p20 < /dev/null > /dev/null 2>&1
  timeout -k 10 "${QUORVANE_WINE_TIMEOUT:-600}" "$wine" "$@" < /dev/null > "$out" 2> "$out.err"
  status=$?
  [ $status -ne 0 ] && [ $status -lt 124 ] && [ ! -s "$out" ] && [ ! -s "$out.err" ] || break
  echo "wine.sh: $1 ended with status $status without writing anything (slot $slot, attempt $attempt)" >&2
done
cat "$out"
cat "$out.err" >&2
exit $status
