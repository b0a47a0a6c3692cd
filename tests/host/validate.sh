#!/usr/bin/env bash
# Runs one of the validators the project is held to, from ../shared/validators beside the checkout.
#   validate.sh pluginval <bundle> <seed> [gui]   pluginval at strictness 10 (with the editor tests if "gui")
#   validate.sh steinberg <bundle>                Steinberg's VST3 validator, extensive tests
#   validate.sh --windows ...                     the validators' Windows builds on a Windows bundle,
#                                                 under Wine (scripts/wine.sh), on the caller's display
# Exit 0 passed, 1 failed, 77 skipped (the validator is not on this machine; a CI run fails then).
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/scripts/unavailable.sh"
validators="${QUORVANE_VALIDATORS:-$here/../shared/validators}"
run=() display=("$here/scripts/xvfb.sh") suffix=""
if [ "$1" = --windows ]; then
  shift
  # Wine's desktop lives on one display for all of a prefix's programs: the test run's.
  validators="$validators/windows" run=("$here/scripts/wine.sh") display=() suffix=".exe"
fi
kind="$1" bundle="$2"
[ -n "$suffix" ] && bundle="Z:$bundle"

tool="$validators/$([ "$kind" = steinberg ] && echo validator || echo pluginval)$suffix"
[ -x "$tool" ] || unavailable "$tool not found (the validators are not part of the project; see README)"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
log="$home/log"

if [ "$kind" = steinberg ]; then
  HOME="$home" timeout -k 10 600 "${run[@]}" "$tool" -e "$bundle" > "$log" 2>&1
  status=$?
  grep -E "Result:|\[Failed\]|ERROR" "$log" | tail -n 20
  grep -q "Result: [0-9]* tests passed, 0 tests failed" "$log" || status=1
else
  seed="$3" gui="${4:-}"
  args=(--strictness-level 10 --random-seed "$seed" --validate "$bundle")
  [ "$gui" = gui ] || args=(--skip-gui-tests "${args[@]}")
  HOME="$home" timeout -k 10 900 "${display[@]}" "${run[@]}" "$tool" "${args[@]}" > "$log" 2>&1
  status=$?
  grep -E "!!!|FAILED|SUCCESS|ALL TESTS PASSED|Finished validating" "$log" | tail -n 20
fi
[ $status -eq 0 ] || { echo "--- log (tail) ---"; tail -n 60 "$log"; }
exit $status
