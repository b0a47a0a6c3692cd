#!/usr/bin/env bash
# Cross-builds the two image libraries the framework decodes pictures with (libpng, libjpeg-turbo)
# for Windows x64, from Debian's own source packages, into a prefix inside the build tree:
#   scripts/windows-libs.sh <prefix>
# Done once: a prefix that holds a finished build is left alone. The sources come through a
# private apt configuration (its own source list, package lists and cache under <prefix>.src/),
# so the machine's apt sources stay as they are. zlib is Debian's libz-mingw-w64-dev.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="$1"
stamp="$prefix/.complete"

# The source packages, pinned: two releases a month apart build the same code. Each file apt
# fetches must have the SHA-256 sum written here (apt checks the archive's signatures; these say
# which files). To move to a newer version, change it and its sums together.
sources=(
  "libpng1.6=1.6.39-2+deb12u6"
  "libjpeg-turbo=1:2.1.5-2"
)
sums="efd9099f7f74c7bcd4f1540a97be3ce1cb9bc4ff97dfc2062ea66117b17ce686  libpng1.6_1.6.39-2+deb12u6.dsc
a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441  libpng1.6_1.6.39.orig.tar.gz
bfb66eb5c000c6ce8dc4d6a146c2a81627143b8869f1e9ac9c1e5a286af3dc36  libpng1.6_1.6.39-2+deb12u6.debian.tar.xz
d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d  libjpeg-turbo_2.1.5-2.dsc
254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c  libjpeg-turbo_2.1.5.orig.tar.gz
cdb2433c2f7101345c1ffa14efb943787c675b86354691a32490845fe4bc9237  libjpeg-turbo_2.1.5-2.debian.tar.xz"
# A finished prefix names the source folders it was built from; one built from other versions is
# built again.
expected="$(for s in "${sources[@]}"; do v="${s#*=}"; v="${v#*:}"; echo "${s%%=*}-${v%%-*}"; done)"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$expected" ] && exit 0

work="$prefix.src"
apt="$work/apt"
rm -rf "$work" "$prefix"
mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial" "$work/src"
mirror="${QUORVANE_DEBIAN_MIRROR:-http://deb.debian.org}"
cat > "$apt/parts/debian-sources.sources" <<SOURCES
Types: deb-src
URIs: $mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
opts=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/parts"
      -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
echo "windows-libs: fetching Debian's sources ${sources[*]}"
apt-get "${opts[@]}" update > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }

fetch() {
  (cd "$work/src" && apt-get "${opts[@]}" source "$1") >> "$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    echo "windows-libs: the mirror no longer serves $1; pin a version it serves (and its sums) in $0," >&2
    echo "  or point QUORVANE_DEBIAN_MIRROR at a mirror that keeps it" >&2
    return 1
  }
}
for source in "${sources[@]}"; do fetch "$source"; done
(cd "$work/src" && sha256sum --quiet --strict -c - <<< "$sums") || {
  echo "windows-libs: the fetched sources are not the pinned files" >&2
  exit 1
}
[ "$(cd "$work/src" && find . -maxdepth 1 -type f | wc -l)" -eq "$(wc -l <<< "$sums")" ] || {
  echo "windows-libs: apt fetched files that are not pinned: $(cd "$work/src" && ls -p | grep -v /)" >&2
  exit 1
}

# build <source folder> <cmake arguments...>: configure, build and install one library, static only.
build() {
  local src="$1"; shift
  cmake -S "$src" -B "$work/build-$(basename "$src")" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/WindowsToolchain.cmake" -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$work/build.log" 2>&1 \
  && cmake --build "$work/build-$(basename "$src")" --target install >> "$work/build.log" 2>&1 \
  || { tail -n 40 "$work/build.log"; exit 1; }
}
echo "windows-libs: cross-building them into $prefix"
zlib=(-DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)
png="$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*')"
jpeg="$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*')"
build "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${zlib[@]}"
# SIMD code needs nasm; without it the library still works, only slower.
simd=ON
command -v nasm >/dev/null 2>&1 || simd=OFF
build "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD="$simd"

# The framework's decoder defines JPEG_INTERNALS, which wants jpegint.h beside jpeglib.h, and
# declares jpeglib's names in a namespace of its own: jconfig.h must declare "boolean" there even
# when the Windows headers have declared their own.
cp "$jpeg/jpegint.h" "$prefix/include/"
sed -i -e '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
  "$prefix/include/jconfig.h"
if grep -q "__RPCNDR_H__" "$prefix/include/jconfig.h"; then
  echo "windows-libs: jconfig.h no longer has the expected boolean declaration" >&2
  exit 1
fi

basename -a "$png" "$jpeg" > "$stamp"
rm -rf "$work/build-"*
echo "windows-libs: $(tr '\n' ' ' < "$stamp")in $prefix"
