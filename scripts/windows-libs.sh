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
[ -f "$stamp" ] && exit 0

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
echo "windows-libs: fetching Debian's sources of libpng1.6 and libjpeg-turbo"
apt-get "${opts[@]}" update > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }

# The newest version first; a mirror may list a version it no longer serves, so older ones follow.
fetch() {
  local package="$1" version
  for version in "" $(apt-cache "${opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rVu); do
    if (cd "$work/src" && apt-get "${opts[@]}" source "$package${version:+=$version}") >> "$work/apt.log" 2>&1; then
      return 0
    fi
  done
  cat "$work/apt.log"
  echo "windows-libs: no source of $package could be fetched" >&2
  return 1
}
fetch libpng1.6
fetch libjpeg-turbo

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
