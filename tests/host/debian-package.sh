#!/usr/bin/env bash
# The Debian package packed from the tree (scripts/package.sh): lintian finds no error in it, its
# dependencies are packages this machine has at the versions asked, it installs with dpkg into a
# throw-away root (its own dpkg database; nothing of the machine's is touched), the installed
# bundles load in a host (quorvane_host_check) from where Debian's hosts look, and removing it
# leaves nothing behind.
#   debian-package.sh <native tree> <quorvane_host_check>
set -euo pipefail
tree="$(cd "$1" && pwd)" check="$(realpath "$2")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

deb="$("$here/scripts/package.sh" linux "$tree" "$dir/dist" | grep '\.deb$')"
package="$(dpkg-deb -f "$deb" Package)"
name="$(sed -n 's/^QUORVANE_PRODUCT_NAME:STRING=//p' "$tree/CMakeCache.txt")"
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KB"

if command -v lintian > /dev/null; then
  status=0
  lintian --fail-on error "$deb" > "$dir/lintian" 2>&1 || status=$?
  sed -i '/root privileges/d' "$dir/lintian"
  cat "$dir/lintian"
  [ $status -eq 0 ] || fail "lintian found errors"
  echo "lintian: $(grep -c '^E:' "$dir/lintian" || true) errors, $(grep -c '^W:' "$dir/lintian" || true) warnings"
else
  echo "lintian is not installed (scripts/setup.sh installs it): not run"
fi

# "a (>= v), b" : each dependency installed here at a version it accepts.
dpkg-deb -f "$deb" Depends | tr ',' '\n' | while read -r dependency; do
  [ -n "$dependency" ] || continue
  dep="${dependency%% *}" relation="$(sed -n 's/.*(\([<>=]*\) *\([^)]*\)).*/\1 \2/p' <<< "$dependency")"
  have="$(dpkg-query -W -f '${Version}' "$dep" 2> /dev/null)" || fail "depends on $dep, which is not installed here"
  if [ -n "$relation" ]; then
    op="${relation%% *}" want="${relation#* }"
    case "$op" in ">=") op=ge ;; "<=") op=le ;; "=") op=eq ;; ">>") op=gt ;; "<<") op=lt ;; esac
    dpkg --compare-versions "$have" "$op" "$want" || fail "depends on $dependency; here is $have"
  fi
done

root="$dir/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# The root's database has none of the libraries, which were checked against this machine above.
dpkg=(dpkg "--root=$root" --force-not-root --log=/dev/null)
"${dpkg[@]}" --force-depends -i "$deb" > "$dir/dpkg.log" 2>&1 || { cat "$dir/dpkg.log"; fail "dpkg -i failed"; }
[ "$("${dpkg[@]}" -s "$package" | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "not installed"

vst3="$root/usr/lib/vst3/$name.vst3" lv2="$root/usr/lib/lv2/$name.lv2"
for file in "$vst3/Contents/x86_64-linux/$name.so" "$lv2/manifest.ttl" "$root/usr/bin/$package" \
            "$root/usr/share/applications/$package.desktop" "$root/usr/share/doc/$package/copyright" \
            "$root/usr/share/doc/$package/changelog.gz"; do
  [ -f "$file" ] || fail "not installed: ${file#$root}"
done
[ -x "$root/usr/bin/$package" ] || fail "/usr/bin/$package is not executable"
grep -q "SIL Open Font License" "$root/usr/share/doc/$package/copyright" || fail "the copyright file lacks the typeface's licence"
! ldd "$root/usr/bin/$package" "$vst3/Contents/x86_64-linux/$name.so" | grep "not found" || fail "unresolved libraries"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$root/usr/share/applications/$package.desktop" || fail "the desktop entry is not valid"
fi
icon="$(sed -n 's/^Icon=//p' "$root/usr/share/applications/$package.desktop")"
for size in 16 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon for the desktop entry"
  [[ "$(pngtopnm "$png" 2> /dev/null | pnmfile)" == *" $size by $size "* ]] || fail "${png#$root} is not a $size-pixel PNG"
done

"$check" "$vst3" "$lv2" > "$dir/check.log" 2>&1 || { cat "$dir/check.log"; fail "the installed bundles do not load"; }
grep -E "^== |name:" "$dir/check.log"

"${dpkg[@]}" -r "$package" > "$dir/dpkg.log" 2>&1 || { cat "$dir/dpkg.log"; fail "dpkg -r failed"; }
left="$(cd "$root" && find . -mindepth 1 ! -path './var*')"
[ -z "$left" ] || fail "left after removing: $left"
echo "installed into a throw-away root, loaded and removed: nothing left"
