#!/usr/bin/env bash
# What the Windows binaries need and offer, read from their import and export tables: every DLL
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
