#!/usr/bin/env bash
# What the Windows binaries need and offer, read from their import and export tables and resources: every DLL
# they import is Windows' own (the C and C++ runtimes and the threads library are linked in), the
# VST3 exports its three entry points and the programs export nothing. And the chain's vector paths:
# Windows aligns the stack to 16 bytes only, so an aligned 32- or 64-byte move on the stack (GCC bug
# 54412) would fault on the AVX2 and AVX-512 paths; our code must have none. (libjpeg-turbo's
# hand-written AVX2 code in the same binaries aligns its own frame.)
#   binaries.sh <VST3 bundle> <Standalone.exe> <quorvane-render.exe> <the chain's library>
set -euo pipefail
bundle="$1" standalone="$2" render="$3" chain="$4"
objdump=x86_64-w64-mingw32-objdump
vst3="$bundle/Contents/x86_64-win/$(basename "$bundle")"

# DLLs that come with Windows (lower case); the api-ms-win-* sets are Windows' too.
windows_dlls="advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwmapi.dll dwrite.dll
  dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll msimg32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll
  opengl32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll wininet.dll
  winmm.dll ws2_32.dll wsock32.dll"
windows_dlls=" $(echo $windows_dlls) "
status=0
fail() { echo "FAIL: $*"; status=1; }

for binary in "$vst3" "$standalone" "$render"; do
  table="$($objdump -p "$binary")"
  imports=$(sed -n 's/^\s*DLL Name: //p' <<< "$table" | tr 'A-Z' 'a-z' | sort -u)
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[\s*[0-9]*\] //p' <<< "$table" | sort)
  echo "$(basename "$binary"): imports $(echo $imports); exports $(echo ${exports:-nothing})"
  for dll in $imports; do
    case "$windows_dlls" in *" $dll "*) ;; *) [[ $dll == api-ms-win-* ]] || fail "$(basename "$binary") needs $dll" ;; esac
  done
  expected=""
  [ "$binary" = "$vst3" ] && expected=$(printf '%s\n' ExitDll GetPluginFactory InitDll)
  [ "$exports" = "$expected" ] || fail "$(basename "$binary") exports other names than ${expected:-none}"
done

# The resources Explorer and Windows read (wrestool, Debian's icoutils): the Standalone's icon (all
# sizes), manifest (DPI awareness, common controls 6) and version; the VST3 module's version; the
# bundle's folder icon.
if command -v wrestool > /dev/null; then
  version="$(sed -n 's/^QUORVANE_VERSION:STRING=//p' "$(dirname "$standalone")/../../../CMakeCache.txt")"
  for binary in "$standalone" "$vst3"; do
    strings="$(wrestool -x --raw -t 16 "$binary" | strings -el | paste -sd '|')"
    for field in "CompanyName|Quorvane Audio" "ProductName|Quorvane Harmonic Tremolo" "FileVersion|$version" \
                 "ProductVersion|$version" "FileDescription|Quorvane Harmonic Tremolo"; do
      [[ "|$strings|" == *"|$field"* ]] || fail "$(basename "$binary"): no version field $field"
    done
  done
  icons="$(wrestool -l -t 3 "$standalone" | grep -c 'type=icon' || true)"
  [ "$icons" -ge 7 ] && wrestool -l -t 14 "$standalone" | grep -q group_icon || fail "the Standalone has $icons icons"
  manifest="$(wrestool -x --raw -t 24 -n 1 "$standalone" | tr -d '\r\n')"
  [[ "$manifest" == *"PerMonitorV2"* && "$manifest" == *"Microsoft.Windows.Common-Controls"*'version="6.0.0.0"'* ]] \
    || fail "the Standalone's manifest lacks DPI awareness or common controls 6"
  sizes="$(icotool -l "$bundle/PlugIn.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | paste -sd ' ')"
  [ "$sizes" = "16 24 32 48 64 128 256" ] || fail "PlugIn.ico has the sizes \"$sizes\""
  grep -q "IconResource=PlugIn.ico,0" "$bundle/desktop.ini" || fail "no desktop.ini naming PlugIn.ico in the bundle"
  echo "resources: version of both binaries, the Standalone's icon ($icons sizes) and manifest, the bundle's PlugIn.ico ($sizes)"
else
  fail "wrestool (Debian's icoutils) is not installed: scripts/setup.sh installs it"
fi

# Aligned vector moves (vmovaps/apd, vmovdqa*, the non-temporal stores) of ymm or zmm registers
# addressed from the stack or frame pointer. The count of wide-register instructions shows the
# search looked at real vector code.
code="$($objdump -d --no-show-raw-insn "$chain")"
wide=$(grep -cE '%[yz]mm[0-9]' <<< "$code" || true)
aligned=$(grep -E 'vmov(ap[sd]|dqa(32|64)?|nt(ps|pd|dq))\s' <<< "$code" | grep -E '%[yz]mm[0-9]' | grep -E '\(%r[sb]p\)' || true)
echo "$(basename "$chain"): $wide instructions on ymm/zmm registers, $(grep -c . <<< "$aligned" || true) aligned ymm/zmm moves on the stack"
[ "$wide" -gt 0 ] || fail "no AVX code found in $(basename "$chain")"
[ -z "$aligned" ] || { fail "aligned ymm/zmm stack accesses:"; echo "$aligned" | head -n 20; }
exit $status
