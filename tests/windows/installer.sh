#!/usr/bin/env bash
# The Windows installer as a musician meets it, under Wine in a prefix made for this test alone
# (it writes Program Files and the registry, which the other tests' prefixes must not see): an
# earlier version installed silently and replaced in place, the files and the "Apps & features"
# entry where they belong, Steinberg's validator and pluginval on the installed bundle, the
# installed Standalone opens its window, a preset saved, then the silent uninstall the entry names:
# nothing of ours left in Program Files, the Start menu or the registry, and the musician's files
# (the preset among them) exactly as they were.
#   installer.sh <Windows tree> <quorvane_tests.exe>
set -euo pipefail
tree="$(cd "$1" && pwd)" tests="$(realpath "$2")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ -x /usr/lib/wine/wine64 ] || { echo "SKIPPED: Wine is not installed"; exit 77; }
command -v makensis > /dev/null || { echo "SKIPPED: makensis (Debian's nsis) is not installed"; exit 77; }

dir="$(mktemp -d)"
export QUORVANE_WINE_ROOT="$dir/wine" QUORVANE_WINE_SLOTS=1 QUORVANE_WINE_PROFILE="$dir/profile"
prefix="$QUORVANE_WINE_ROOT/prefix-0"
trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2> /dev/null || true; rm -rf "$dir"' EXIT
wine() { "$here/scripts/wine.sh" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }
started=$SECONDS
step() { echo "[$((SECONDS - started)) s] $*"; }

name="$(sed -n 's/^QUORVANE_PRODUCT_NAME:STRING=//p' "$tree/CMakeCache.txt")"
version="$(sed -n 's/^QUORVANE_VERSION:STRING=//p' "$tree/CMakeCache.txt")"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name"
drive="$prefix/drive_c"
bundle="$drive/Program Files/Common Files/VST3/$name.vst3"
folder="$drive/Program Files/Quorvane Audio"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane Audio/$name.lnk"
roaming="$dir/profile/AppData/Roaming"

# The entry's values, as "name value" lines.
entry() { wine reg query "$key" | tr -d '\r' | sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z]* *\(.*\)$/\1 \2/p'; }
value() { entry | sed -n "s/^$1 //p"; }

step "packing the installer, and one labelled as an earlier version"
"$here/scripts/package.sh" windows "$tree" "$dir/dist" > /dev/null
QUORVANE_PACKAGE_VERSION=1.0.0 "$here/scripts/package.sh" windows "$tree" "$dir/earlier" > /dev/null
setup="$dir/dist/quorvane-harmonic-tremolo-$version-windows-x64-setup.exe"
earlier="$dir/earlier/quorvane-harmonic-tremolo-1.0.0-windows-x64-setup.exe"
[ -f "$setup" ] && [ -f "$earlier" ] || fail "package.sh wrote no installer"

step "silent install of the earlier version into a fresh prefix"
wine "Z:$earlier" /S || fail "the earlier installer failed"
[ "$(value DisplayVersion)" = 1.0.0 ] || fail "no entry for the earlier version"
touch "$bundle/Contents/left-by-1.0.0"

step "silent install of $version over it"
wine "Z:$setup" /S || fail "the installer failed"
for file in "$folder/$name.exe" "$folder/$name - INSTALL.txt" "$folder/$name - OFL.txt" \
            "$folder/Uninstall $name.exe" "$shortcut"; do
  [ -f "$file" ] || fail "not installed: ${file#$drive/}"
done
[ ! -e "$bundle/Contents/left-by-1.0.0" ] || fail "the upgrade kept a file of the earlier version's bundle"
built="$tree/QuorvaneHarmonicTremolo_artefacts/Release/VST3/$name.vst3"
diff <(cd "$built" && find . | sort) <(cd "$bundle" && find . | sort) || fail "the installed bundle differs from the built one"
! grep -q $'\r\r' "$folder/$name - OFL.txt" || fail "the licence has doubled line ends"
entry
[ "$(value DisplayName)" = "$name" ] || fail "DisplayName"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion is not $version"
[ "$(value Publisher)" = "Quorvane Audio" ] || fail "Publisher"
[ "$(value UninstallString)" = "\"C:\\Program Files\\Quorvane Audio\\Uninstall $name.exe\"" ] || fail "UninstallString"
quiet="$(value QuietUninstallString)"
[ "$quiet" = "\"C:\\Program Files\\Quorvane Audio\\Uninstall $name.exe\" /S" ] || fail "QuietUninstallString"
size=$(($(value EstimatedSize)))
[ $size -gt 1000 ] || fail "EstimatedSize is $size KB"
step "installed; the entry says $size KB"

step "the validators on the installed bundle"
validate() {
  local status=0
  "$here/tests/host/validate.sh" --windows "$@" || status=$?
  [ $status -eq 0 ] || [ $status -eq 77 ] || fail "$1 failed on the installed bundle"
}
validate steinberg "$bundle"
validate pluginval "$bundle" 1

step "the installed Standalone opens its window"
[ -n "${DISPLAY:-}" ] || fail "no display: run on one, as scripts/test.sh does (scripts/xvfb.sh)"
QUORVANE_WINE_TIMEOUT=120 wine "C:\\Program Files\\Quorvane Audio\\$name.exe" > "$dir/standalone.log" 2>&1 &
app=$!
# Wine's hidden owner window carries the name too, and the window starts small until it is sized.
window() { grep -F "\"$name\":" <<< "$(xwininfo -root -tree 2> /dev/null)" | grep -E ' ([4-9][0-9]{2}|[0-9]{4,})x[0-9]{3,}\+' | head -n 1; }
shown() { [ -n "$(window)" ]; }
for ((i = 0; i < 1000; ++i)); do
  shown && break
  kill -0 $app 2> /dev/null || { cat "$dir/standalone.log"; fail "the Standalone ended before showing its window"; }
  sleep 0.1
done
shown || fail "the Standalone showed no window in 100 s"
step "its window is up: $(window | sed 's/^ *//')"
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2> /dev/null || true
wait $app 2> /dev/null || true

step "a preset saved, then the silent uninstall the entry names"
mkdir "$dir/exchange"
QUORVANE_EXCHANGE="Z:$dir/exchange" wine "Z:$tests" --gtest_filter=Exchange.WritesAPresetAndAHostState > "$dir/log" 2>&1 \
  || { cat "$dir/log"; fail "saving a preset failed"; }
preset="$roaming/Application Support/Quorvane DSP/Presets/Harmonic Tremolo/Saved on windows.quorvane-preset"
[ -f "$preset" ] || fail "no preset saved"
kept() { (cd "$roaming" && find . -type f ! -path './Microsoft/*' -print0 | sort -z | xargs -0 sha256sum); }
kept > "$dir/before"
eval "program=$(sed 's/ \/S$//' <<< "$quiet")"
wine "$program" /S || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself in the profile's temporary folder, so nothing may
# run in the prefix (scripts/wine.sh relinks the profile) until the prefix's server has ended: it
# ends 20 s after its last program.
timeout 300 env WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w || fail "the uninstaller did not end within 300 s"
left="$(cd "$drive" && find "Program Files" "Program Files (x86)" "ProgramData/Microsoft/Windows/Start Menu" -iname '*quorvane*')"
[ -z "$left" ] || fail "left after uninstalling: $left"
! wine reg query "$key" > /dev/null 2>&1 || fail "the entry is still there"
wine reg export 'HKLM\Software' "Z:$dir/software.reg" > /dev/null || fail "reg export failed"
! iconv -f UTF-16LE -t UTF-8 "$dir/software.reg" | grep -i quorvane || fail "the registry keeps the lines above"
kept > "$dir/after"
diff "$dir/before" "$dir/after" || fail "the uninstaller changed the musician's files"
step "uninstalled; kept: $(sed 's/^[0-9a-f]*  \.\///' "$dir/after" | tr '\n' ';')"
