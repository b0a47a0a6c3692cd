#!/usr/bin/env bash
# Builds the release in trees of its own (build-release/, build-release-windows/ and
# build-release-arm64/, never the developer's build/), packs it with scripts/package.sh into dist/,
# named with the version, tests what it packed, and writes SHA256SUMS beside it:
#   quorvane-harmonic-tremolo-<version>-linux-x86_64.tar.gz     the VST3 and LV2 bundles, the Standalone
#   quorvane-harmonic-tremolo_<version>_amd64.deb               the same, as a Debian package
#   quorvane-harmonic-tremolo-<version>-linux-aarch64.tar.gz    the same for 64-bit ARM Linux
#   quorvane-harmonic-tremolo_<version>_arm64.deb               and as its Debian package
#   quorvane-harmonic-tremolo-<version>-windows-x64.zip         the VST3 bundle, the Standalone
#   quorvane-harmonic-tremolo-<version>-windows-x64-setup.exe   the same, as a Windows installer
# each with install notes (INSTALL.txt) and the faceplate typeface's licence (OFL.txt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"

native="$here/build-release" windows="$here/build-release-windows" arm64="$here/build-release-arm64"
configure_and_build "$native" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCHMARKS=OFF -- \
  QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_LV2 QuorvaneHarmonicTremolo_Standalone quorvane_artwork \
  quorvane_host_check
# The Windows tree takes its image libraries from the developer's tree (made once by setup.sh from
# pinned sources) and its artwork from the release's own native tree.
args=("${windows_args[@]/#-DQUORVANE_NATIVE_BUILD=*/-DQUORVANE_NATIVE_BUILD=$native}")
configure_and_build "$windows" "${args[@]}" -- QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_Standalone
# The arm64 tree takes its sysroot from the developer's tree (assembled once by setup.sh from pinned
# packages), and the bare LV2 host built for arm64 to load what was packed.
args=("${arm64_args[@]/#-DQUORVANE_NATIVE_BUILD=*/-DQUORVANE_NATIVE_BUILD=$native}")
configure_and_build "$arm64" "${args[@]}" -- QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_LV2 \
  QuorvaneHarmonicTremolo_Standalone quorvane_lv2_probe

dist="$here/dist"
rm -rf "$dist"
"$here/scripts/package.sh" linux "$native" "$dist"
"$here/scripts/package.sh" windows "$windows" "$dist"
"$here/scripts/package.sh" linux "$arm64" "$dist"

# What was packed, tested as packed: the archives unpacked, their bundles loaded in a host and each
# put through a validator (the Windows one under Wine, in a prefix made for this run), the Debian
# package through lintian. The validators live beside the checkout (README); a release without
# them must be asked for.
name="$(sed -n 's/^QUORVANE_PRODUCT_NAME:STRING=//p' "$native/CMakeCache.txt")"
check="$(mktemp -d)"
export QUORVANE_WINE_ROOT="$check/wine"
trap 'for p in "$QUORVANE_WINE_ROOT"/prefix-*; do WINEPREFIX="$p" /usr/lib/wine/wineserver -k 2> /dev/null || true; done
      rm -rf "$check"' EXIT
tar -C "$check" -xzf "$dist"/*-linux-x86_64.tar.gz
unzip -q -d "$check" "$dist"/*-windows-x64.zip
tar -C "$check" -xzf "$dist"/*-linux-aarch64.tar.gz
linux="$(echo "$check"/*-linux-x86_64)" windows_files="$(echo "$check"/*-windows-x64)"
arm="$(echo "$check"/*-linux-aarch64)"
"$here/scripts/xvfb.sh" "$native/quorvane_host_check" "$linux/$name.vst3" "$linux/$name.lv2" \
  > "$check/host.log" 2>&1 || { cat "$check/host.log"; echo "release: the packed bundles do not load" >&2; exit 1; }
grep -E "^== |name:" "$check/host.log"
validate() {
  local status=0
  "$here/scripts/xvfb.sh" "$here/tests/host/validate.sh" "$@" || status=$?
  if [ $status -eq 77 ] && [ -n "${QUORVANE_RELEASE_UNVALIDATED:-}" ]; then
    echo "release: NOT VALIDATED ($*): no validator, and QUORVANE_RELEASE_UNVALIDATED is set"
  elif [ $status -ne 0 ]; then
    echo "release: the validator failed or is missing on what was packed: $*" >&2
    echo "  (QUORVANE_RELEASE_UNVALIDATED=1 releases without validators)" >&2
    exit 1
  fi
}
validate pluginval "$linux/$name.vst3" 1
validate pluginval "$linux/$name.lv2" 1
validate --windows steinberg "$windows_files/$name.vst3"
# The arm64 LV2 bundle as packed, in the bare lilv host under qemu: its controls described and a
# factory preset restored and run over a second of silence.
sysroot="$(sed -n 's/^QUORVANE_ARM64_SYSROOT:PATH=//p' "$arm64/CMakeCache.txt")"
head -c 384000 /dev/zero > "$check/silence.raw"
printf 'describe\npreset Deep Swell\nrender %s %s\n' "$check/silence.raw" "$check/arm64.raw" \
  | qemu-aarch64 -L "$sysroot" "$arm64/tests/arm64/quorvane_lv2_probe" "$arm/$name.lv2" > "$check/arm64.log" 2>&1 \
  && cmp -s "$check/silence.raw" "$check/arm64.raw" \
  || { cat "$check/arm64.log"; echo "release: the packed arm64 LV2 bundle does not load or run" >&2; exit 1; }
echo "arm64 LV2: $(grep -c '^port ' "$check/arm64.log") control ports; a factory preset run under qemu-aarch64"
lintian --fail-on error "$dist"/*.deb > "$check/lintian" 2>&1 || { cat "$check/lintian"; echo "release: lintian found errors" >&2; exit 1; }
echo "lintian: $(grep -c '^E:' "$check/lintian" || true) errors, $(grep -c '^W:' "$check/lintian" || true) warnings"

(cd "$dist" && sha256sum -- * > SHA256SUMS)
for file in "$dist"/*; do
  echo "release: $file ($(du -h "$file" | cut -f1))"
done
