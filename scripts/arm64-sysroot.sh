#!/usr/bin/env bash
# Assembles the Linux aarch64 sysroot the arm64 tree compiles against and runs its programs in
# (under qemu-aarch64 -L), from Debian's own arm64 packages, unpacked, never installed:
#   scripts/arm64-sysroot.sh <sysroot>
#   scripts/arm64-sysroot.sh --resolve <sysroot>   prints the pinned list for scripts/arm64-packages.txt
# Done once: a sysroot that holds the pinned packages is left alone. The packages come through a
# private apt configuration (its own source list, package lists, cache and state under
# <sysroot>.apt/, architecture arm64), so the machine's apt sources and architectures stay as they
# are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
resolve=
[ "${1:-}" = --resolve ] && { resolve=1; shift; }
mkdir -p "$1"
sysroot="$(cd "$1" && pwd)"
stamp="$sysroot/.complete"

# What the build links and includes: the framework's Linux modules (ALSA, FreeType, X11 and its
# extensions, curl, the image libraries), the C and C++ runtimes of the cross compiler's version,
# and lilv for the bare LV2 host. GoogleTest is built from the host's /usr/src/googletest.
wanted=(
  libc6-dev libstdc++-12-dev libgcc-12-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev libxrender-dev libxcomposite-dev
  libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev lv2-dev liblilv-dev
)
# The pinned closure of those: one "package=version sha256" a line. To move to newer versions, run
# --resolve and replace the file's list with what it prints.
pins="$here/scripts/arm64-packages.txt"

work="$sysroot.apt"
apt="$work/apt"
mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/state" "$work/debs"
mirror="${QUORVANE_DEBIAN_MIRROR:-http://deb.debian.org}"
cat > "$apt/parts/debian.sources" <<SOURCES
Types: deb
URIs: $mirror/debian
Suites: bookworm bookworm-updates
Components: main
Architectures: arm64
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $mirror/debian-security
Suites: bookworm-security
Components: main
Architectures: arm64
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
# An empty package database: apt resolves as for a root that holds nothing yet.
: > "$apt/state/status"
opts=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/parts"
      -o "Dir::State=$apt/state" -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/state/status"
      -o "Dir::Cache=$apt/cache" -o APT::Architecture=arm64 -o APT::Architectures::=arm64
      -o APT::Sandbox::User=root -o Debug::NoLocking=1)

pinned() { grep -v '^#' "$pins" | awk 'NF == 2 { print $1 }'; }
# The stamp names the pinned list and the script it was made with.
made_from="$(cat "$pins" "$0" | sha256sum)"
if [ -z "$resolve" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$made_from" ]; then
  exit 0
fi

update() {
  echo "arm64-sysroot: reading Debian's arm64 package lists" >&2
  apt-get "${opts[@]}" update > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
}

if [ -n "$resolve" ]; then
  update
  # Everything an install of the wanted packages into an empty root would bring, essential
  # packages included only where something depends on them.
  apt-get "${opts[@]}" -s --no-install-recommends install "${wanted[@]}" \
    | sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1=\2/p' | sort > "$work/resolved"
  apt-get "${opts[@]}" -y --download-only --no-install-recommends install "${wanted[@]}" >> "$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; exit 1; }
  while IFS== read -r name version; do
    file="$(ls "$apt/cache/archives/${name}_${version/:/%3a}_"*.deb)"
    echo "$name=$version $(sha256sum "$file" | cut -d' ' -f1)"
  done < "$work/resolved"
  exit 0
fi

update
rm -rf "$sysroot" "$work/debs"
mkdir -p "$sysroot" "$work/debs"
echo "arm64-sysroot: fetching $(pinned | wc -l) pinned arm64 packages"
(cd "$work/debs" && apt-get "${opts[@]}" download $(pinned)) >> "$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  echo "arm64-sysroot: the mirror no longer serves a pinned version; run $0 --resolve and pin what it" >&2
  echo "  prints in $pins, or point QUORVANE_DEBIAN_MIRROR at a mirror that keeps them" >&2
  exit 1
}
# Each file must be the pinned one (apt checks the archive's signatures; the sums say which files).
while read -r pin sum; do
  name="${pin%%=*}" version="${pin#*=}"
  file="$(ls "$work/debs/${name}_${version/:/%3a}_"*.deb 2>/dev/null || true)"
  if [ -n "$file" ]; then echo "$sum  $file"; fi
done < <(grep -v '^#' "$pins" | awk 'NF == 2') > "$work/sums"
[ "$(wc -l < "$work/sums")" -eq "$(pinned | wc -l)" ] && [ "$(ls "$work/debs" | wc -l)" -eq "$(pinned | wc -l)" ] || {
  echo "arm64-sysroot: apt fetched other files than the pinned ones" >&2
  exit 1
}
sha256sum --quiet --strict -c "$work/sums" || { echo "arm64-sysroot: the fetched packages are not the pinned files" >&2; exit 1; }

echo "arm64-sysroot: unpacking into $sysroot"
# Each library's symbols and shlibs files are kept where dpkg keeps them, for the arm64 package's
# dependencies (scripts/package.sh).
mkdir -p "$sysroot/var/lib/dpkg/info"
for deb in "$work/debs"/*.deb; do
  dpkg-deb -x "$deb" "$sysroot"
  package="$(dpkg-deb -f "$deb" Package)"
  rm -rf "$work/control"
  dpkg-deb -e "$deb" "$work/control"
  for file in symbols shlibs; do
    if [ -f "$work/control/$file" ]; then cp "$work/control/$file" "$sysroot/var/lib/dpkg/info/$package.$file"; fi
  done
done
rm -rf "$work/control"
# Links that point at absolute paths would leave the sysroot for the host's files: made relative.
find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
done
echo "$made_from" > "$stamp"
rm -rf "$work/debs"
echo "arm64-sysroot: $(pinned | wc -l) packages in $sysroot"
