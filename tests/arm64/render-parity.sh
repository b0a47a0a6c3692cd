#!/usr/bin/env bash
# The arm64 renderer, under the emulator, gives the native renderer's output for every factory
# preset. Prints the largest difference per preset; fails above 1e-5.
#   render-parity.sh <native build tree> "<emulator command>" <arm64 quorvane-render>
set -euo pipefail
native="$1" emulator="$2" arm64="$3"
source "$(cd "$(dirname "$0")/.." && pwd)/parity.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# shellcheck disable=SC2086 # the emulator's command is its words
render_presets "$native" "x86-64 - arm64" 1e-5 $emulator "$arm64"
exit $status
