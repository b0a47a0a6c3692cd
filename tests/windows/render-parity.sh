#!/usr/bin/env bash
# The Windows renderer, under Wine, gives the native renderer's output for every factory preset.
# Prints the largest difference per preset; fails above 1e-6.
#   render-parity.sh <native build tree> <quorvane-render.exe>
set -euo pipefail
native="$1" windows="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/tests/parity.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
render_presets "$native" "linux - windows" 1e-6 "$here/scripts/wine.sh" "$windows"
exit $status
