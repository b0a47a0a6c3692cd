#!/usr/bin/env bash
# Builds the Release trees for Linux (build/) and Windows (build-windows/) and packs what a
# musician installs into dist/, named with the version:
#   quorvane-harmonic-tremolo-<version>-linux-x86_64.tar.gz   the VST3 and LV2 bundles, the Standalone
#   quorvane-harmonic-tremolo-<version>-windows-x64.zip       the VST3 bundle, the Standalone
# each with install notes (INSTALL.txt) and the faceplate typeface's licence (OFL.txt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"

configure_and_build "$here/build" -DCMAKE_BUILD_TYPE=Release -- \
  QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_LV2 QuorvaneHarmonicTremolo_Standalone quorvane_artwork
configure_and_build "$here/build-windows" "${windows_args[@]}" -- "${windows_targets[@]}"

version="$(sed -n 's/^QUORVANE_VERSION:STRING=//p' "$here/build/CMakeCache.txt")"
slug="quorvane-$(sed -n 's/^QUORVANE_PRODUCT_SLUG:STRING=//p' "$here/build/CMakeCache.txt")"
name="$(sed -n 's/^QUORVANE_PRODUCT_NAME:STRING=//p' "$here/build/CMakeCache.txt")"
licence="$here/third_party/fonts/node_modules/@expo-google-fonts/archivo-narrow/LICENSE_FONT"
grep -q "SIL Open Font License" "$licence"
dist="$here/dist"
mkdir -p "$dist"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- Linux -------------------------------------------------------------------------------------
linux="$slug-$version-linux-x86_64"
from="$here/build/QuorvaneHarmonicTremolo_artefacts/Release"
mkdir "$work/$linux"
cp -r "$from/VST3/$name.vst3" "$from/LV2/$name.lv2" "$from/Standalone/$name" "$work/$linux/"
find "$work/$linux" -type f \( -name '*.so' -o -name "$name" \) -exec strip --strip-unneeded {} +
cp "$licence" "$work/$linux/OFL.txt"
cat > "$work/$linux/INSTALL.txt" <<EOF
$name $version for Linux (x86-64)

VST3     copy the folder "$name.vst3" into ~/.vst3/
         (for every user: /usr/local/lib/vst3/)
LV2      copy the folder "$name.lv2" into ~/.lv2/
         (for every user: /usr/local/lib/lv2/)
Standalone
         "$name" runs on its own; keep it anywhere, for example in ~/bin/.

Then let your host scan for new plug-ins (in Ardour: Window > Plugin Manager > Re-scan).
Built on Debian 12; it uses the system's FreeType, libpng, libjpeg, zlib and libcurl
(Debian: apt install libfreetype6 libpng16-16 libjpeg62-turbo zlib1g libcurl4), and X11 and
ALSA or JACK at run time.

Your presets are kept in ~/.config/Application Support/Quorvane DSP/Presets/Harmonic Tremolo/,
shared by the VST3, the LV2 and the Standalone.

The faceplate typeface, Archivo Narrow, is licensed under the SIL Open Font License (OFL.txt).
EOF
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner -czf "$dist/$linux.tar.gz" "$linux"

# --- Windows -----------------------------------------------------------------------------------
windows="$slug-$version-windows-x64"
from="$here/build-windows/QuorvaneHarmonicTremolo_artefacts/Release"
mkdir "$work/$windows"
cp -r "$from/VST3/$name.vst3" "$from/Standalone/$name.exe" "$work/$windows/"
find "$work/$windows" -type f \( -name '*.vst3' -o -name '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# Windows' own editors want CR LF line ends.
sed 's/$/\r/' "$licence" > "$work/$windows/OFL.txt"
sed 's/$/\r/' > "$work/$windows/INSTALL.txt" <<EOF
$name $version for Windows (64-bit)

VST3     copy the folder "$name.vst3" into C:\\Program Files\\Common Files\\VST3\\
         (the standard place every VST3 host searches; copying there asks for
         administrator rights)
Standalone
         "$name.exe" runs on its own; keep it anywhere, for example in
         C:\\Program Files\\Quorvane Audio\\.

Then let your host scan for new plug-ins. Nothing else needs installing: the plug-in
uses only libraries that come with Windows.

Your presets are kept in %APPDATA%\\Application Support\\Quorvane DSP\\Presets\\Harmonic Tremolo\\,
shared by the VST3 and the Standalone; the window size is remembered in
%APPDATA%\\Quorvane DSP\\Settings.xml.

The faceplate typeface, Archivo Narrow, is licensed under the SIL Open Font License (OFL.txt).
EOF
rm -f "$dist/$windows.zip"
(cd "$work" && zip -q -X -r "$dist/$windows.zip" "$windows")

for archive in "$dist/$linux.tar.gz" "$dist/$windows.zip"; do
  echo "release: $archive ($(du -h "$archive" | cut -f1))"
done
