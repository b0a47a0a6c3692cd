#!/usr/bin/env bash
# Validates the LV2 bundle's description against the LV2 specifications installed on the machine
# (Debian's lv2-dev, with sord_validate from sordi), as hosts and packagers check plug-ins.
#   lv2validate.sh <bundle>
# Exit 0 with no error found, 1 otherwise, 77 skipped (the validator is not on this machine; in
# CI, where setup installs it, a missing validator fails instead).
set -uo pipefail
bundle="$1"

for tool in lv2_validate sord_validate; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
      echo "FAILED: $tool not installed (scripts/setup.sh installs lv2-dev and sordi)"
      exit 1
    fi
    echo "SKIPPED: $tool not installed (Debian's lv2-dev and sordi; scripts/setup.sh installs them)"
    exit 77
  fi
done

# lv2_validate splits its arguments at spaces, which the bundle's name has: validate a copy.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files=()
for name in manifest.ttl dsp.ttl ui.ttl; do
  [ -f "$bundle/$name" ] || { echo "FAILED: $bundle/$name missing"; exit 1; }
  cp "$bundle/$name" "$work/$name"
  files+=("$name")
done

(cd "$work" && lv2_validate "${files[@]}") > "$work/log" 2>&1
sed 's/\x1b\[[0-9;]*m//g' "$work/log" | grep -v '^Skipping file /usr/' > "$work/clean"
cat "$work/clean"
grep -q '^Found 0 errors' "$work/clean" || exit 1
! grep -q '^warning' "$work/clean"
