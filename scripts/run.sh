#!/usr/bin/env bash
# The main job: build Release, install the plug-ins where hosts find them, then load the installed
# binaries through the framework's plug-in hosting and report what a host sees. Then the Windows x64
# build beside it, with its Standalone started under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"

dir="$here/build"
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -- \
  QuorvaneHarmonicTremolo_VST3 QuorvaneHarmonicTremolo_LV2 QuorvaneHarmonicTremolo_Standalone quorvane_host_check \
  quorvane_editor_snapshot quorvane_render quorvane_gallery

artefacts="$dir/QuorvaneHarmonicTremolo_artefacts/Release"
name="Quorvane Harmonic Tremolo"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/$name.vst3" "$HOME/.lv2/$name.lv2"
cp -r "$artefacts/VST3/$name.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/$name.lv2" "$HOME/.lv2/"
echo "installed: $HOME/.vst3/$name.vst3"
echo "installed: $HOME/.lv2/$name.lv2"
echo "standalone: $artefacts/Standalone/$name"

"$here/scripts/xvfb.sh" "$dir/quorvane_host_check" "$HOME/.vst3/$name.vst3" "$HOME/.lv2/$name.lv2"

# The editor as a host shows it: painted at 100, 125 and 150 %, with the help overlay and with the
# preset list open, then the Standalone application in a real window on a virtual display.
shots="$dir/screenshots"
"$here/scripts/xvfb.sh" "$dir/quorvane_editor_snapshot" "$shots"
"$here/scripts/xvfb.sh" sh -c '
  "$1" & app=$!
  sleep 5
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$2/standalone.png"
  kill $app; wait $app 2>/dev/null || true' standalone "$artefacts/Standalone/$name" "$shots"
echo "screenshots: $(ls "$shots" | tr '\n' ' ')in $shots"

# Every factory preset heard and seen without a DAW: a generated test signal rendered offline
# through each one by the same code as quorvane-render, with a plot per preset and an index page.
"$dir/quorvane_gallery" "$dir/gallery"

# The Windows x64 plug-in, cross-built in build-windows/ (scripts/common.sh), and its Standalone
# started under Wine on a virtual display, in a Wine prefix made for this run only.
configure_and_build "$here/build-windows" "${windows_args[@]}" -- "${windows_targets[@]}"
windows="$here/build-windows/QuorvaneHarmonicTremolo_artefacts/Release"
echo "windows: $windows/VST3/$name.vst3"
echo "windows: $windows/Standalone/$name.exe"
echo "windows: $here/build-windows/quorvane-render.exe"
wine_root="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wine-XXXXXX")"
QUORVANE_WINE_ROOT="$wine_root" "$here/scripts/xvfb.sh" sh -c '
  "$1" cmd /c exit > /dev/null # makes the prefix, which takes Wine up to half a minute
  QUORVANE_WINE_TIMEOUT=15 "$1" "$2" & app=$!
  sleep 10
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$3/standalone-windows.png"
  wait $app 2>/dev/null || true' standalone "$here/scripts/wine.sh" "$windows/Standalone/$name.exe" "$shots"
WINEPREFIX="$wine_root/prefix-0" /usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$wine_root"
echo "screenshot of the Windows Standalone under Wine: $shots/standalone-windows.png"
