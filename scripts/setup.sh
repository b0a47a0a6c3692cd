#!/usr/bin/env bash
# Installs everything needed to build, test and run headless on Debian 12.
# Idempotent: packages already present are not fetched again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format-14
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev libgl-dev
  libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev lv2-dev sordi liblilv-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps netpbm
  # the load beside the repeated timing-sensitive tests (scripts/test.sh --loaded)
  stress-ng
  # real hosts for the host-level tests, and what the plug-in validators need to run
  ardour audacity libflac12 libvorbis0a libvorbisenc2 libvorbisfile3 libogg0
  # the Windows build: MinGW-w64 compilers, zlib for them, nasm for libjpeg-turbo's SIMD code,
  # dpkg-dev to unpack Debian's source packages, Wine to run the tests, x11-utils to see their
  # windows
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev wine64 wine x11-utils
  # the Linux aarch64 build: Debian's cross compilers, qemu to run its programs (each called as
  # qemu-aarch64 -L <sysroot>, never through binfmt)
  g++-aarch64-linux-gnu gcc-aarch64-linux-gnu qemu-user
  # the release: the archives, the Windows installer (makensis), its icons (icotool, wrestool),
  # the Debian package's checkers
  zip nsis icoutils lintian desktop-file-utils
)
# A machine may carry its own Node.js; Debian's is only needed where none is.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The faceplate typeface (SIL OFL) comes from npm, pinned, and is never committed.
font="$here/third_party/fonts/node_modules/@expo-google-fonts/archivo-narrow/700Bold/ArchivoNarrow_700Bold.ttf"
if [ ! -f "$font" ]; then
  echo "setup: fetching the faceplate typeface"
  mkdir -p "$here/third_party/fonts"
  (cd "$here/third_party/fonts" && npm install --no-audit --no-fund --silent --no-save \
      --prefix . "@expo-google-fonts/archivo-narrow@0.4.2")
fi
test -f "$font"

# The image libraries of the Windows build, cross-built once from Debian's source packages.
bash "$here/scripts/windows-libs.sh" "$here/build-windows/libs"
# The arm64 build's sysroot, unpacked once from pinned Debian arm64 packages.
bash "$here/scripts/arm64-sysroot.sh" "$here/build-arm64/sysroot"
