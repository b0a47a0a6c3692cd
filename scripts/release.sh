#!/usr/bin/env bash
# Builds the release in trees of its own (build-release/ and build-release-windows/, never the
# developer's build/), packs it with scripts/package.sh into dist/, named with the version, tests
# what it packed, and writes SHA256SUMS beside it:
#   quorvane-harmonic-tremolo-<version>-linux-x86_64.tar.gz     the VST3 and LV2 bundles, the Standalone
#   quorvane-harmonic-tremolo-<version>-windows-x64.zip         the VST3 bundle, the Standalone
#   quorvane-harmonic-tremolo-<version>-windows-x64-setup.exe   the same, as a Windows installer
# each with install notes (INSTALL.txt) and the faceplate typeface's licence (OFL.txt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"

native="$here/build-release" windows="$here/build-release-windows"
configure_and_build "$native" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCHMARKS=OFF -- \
  QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_LV2 QuorvaneHarmonicTremolo_Standalone quorvane_artwork \
  quorvane_host_check
# The Windows tree takes its image libraries from the developer's tree (made once by setup.sh from
# pinned sources) and its artwork from the release's own native tree.
args=("${windows_args[@]/#-DQUORVANE_NATIVE_BUILD=*/-DQUORVANE_NATIVE_BUILD=$native}")
configure_and_build "$windows" "${args[@]}" -- QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_Standalone

dist="$here/dist"
rm -rf "$dist"
"$here/scripts/package.sh" linux "$native" "$dist"
"$here/scripts/package.sh" windows "$windows" "$dist"
(cd "$dist" && sha256sum -- * > SHA256SUMS)
for file in "$dist"/*; do
  echo "release: $file ($(du -h "$file" | cut -f1))"
done
