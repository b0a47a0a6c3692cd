#!/usr/bin/env bash
# Packs a built Release tree into what a musician installs, named with the version, and prints the
# paths it wrote:
#   package.sh windows <Windows tree> <dist>   <slug>-<version>-windows-x64.zip and
#                                              <slug>-<version>-windows-x64-setup.exe (the installer)
#   package.sh linux <Linux tree> <dist>       <slug>-<version>-linux-<arch>.tar.gz and
#                                              <slug>_<version>_<Debian arch>.deb, for the tree's
#                                              architecture: x86_64 (amd64) or aarch64 (arm64)
# Each carries the install notes (INSTALL.txt) and the faceplate typeface's licence (OFL.txt).
# release.sh packs the release with it, and the installer tests pack what they install with it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="$1" tree="$(cd "$2" && pwd)" dist="$3"
mkdir -p "$dist"
dist="$(cd "$dist" && pwd)"

setting() { sed -n "s/^$1:STRING=//p" "$tree/CMakeCache.txt"; }
# QUORVANE_PACKAGE_VERSION labels the packages with another version (the upgrade tests).
version="${QUORVANE_PACKAGE_VERSION:-$(setting QUORVANE_VERSION)}"
slug="quorvane-$(setting QUORVANE_PRODUCT_SLUG)"
name="$(setting QUORVANE_PRODUCT_NAME)"
site="$(setting QUORVANE_SITE_URL)"
[ -n "$version" ] && [ -n "$name" ] || { echo "package.sh: $tree is not a configured build tree" >&2; exit 1; }
licence="$here/third_party/fonts/node_modules/@expo-google-fonts/archivo-narrow/LICENSE_FONT"
grep -q "SIL Open Font License" "$licence"
from="$tree/QuorvaneHarmonicTremolo_artefacts/Release"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# What the program writes, in the words of both platforms' notes; $1 is the application-data folder.
written() {
  cat <<EOF
What the plug-in and the Standalone write: only files in your own application-data folder,
$1, never anything beside the program:
  $1/Application Support/Quorvane DSP/Presets/Harmonic Tremolo/
                     your presets, shared by every format and by the Standalone
  $1/$2
                     the editor's window size
  $1/Application Support/Quorvane Audio/update-check.txt
                     the last update check (below)
  $1/$name.settings
                     the Standalone's audio and MIDI device settings
Uninstalling leaves them all; delete them by hand to remove every trace.

Once a day, when its editor opens, the plug-in asks $site/downloads/versions.txt whether there is
a newer version, and shows a notice on the faceplate if there is; nothing else is sent. The first
line of update-check.txt is the time of the last check (milliseconds since 1970), and the rest is
what the site answered; while that time is less than a day old, no request is made.
EOF
}

# --- Windows -----------------------------------------------------------------------------------
windows() {
  local base="$slug-$version-windows-x64"
  local payload="$work/$base"
  mkdir "$payload"
  cp -r "$from/VST3/$name.vst3" "$from/Standalone/$name.exe" "$payload/"
  find "$payload" -type f \( -name '*.vst3' -o -name '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  # Windows' own editors want CR LF line ends; the licence may have them already.
  sed 's/\r*$/\r/' "$licence" > "$payload/OFL.txt"
  { cat <<EOF
$name $version for Windows (64-bit)

With the installer ($base-setup.exe)
  It puts the VST3 plug-in into C:\\Program Files\\Common Files\\VST3\\$name.vst3
  (where every VST3 host looks), the Standalone into C:\\Program Files\\Quorvane Audio\\ with a
  Start-menu entry, and these notes, the licence and the uninstaller beside the Standalone. It asks
  for administrator rights, lets you choose the VST3 plug-in, the Standalone or both, and replaces
  an earlier version in place. "$base-setup.exe /S" installs both without asking.
  To uninstall: Settings > Apps > "$name" (or Control Panel > Programs and Features),
  or run "Uninstall $name.exe" in C:\\Program Files\\Quorvane Audio\\ ("/S" runs it silently).

With the zip ($base.zip)
  VST3       copy the folder "$name.vst3" into C:\\Program Files\\Common Files\\VST3\\
             (create that folder if it is missing; copying there asks for administrator rights)
  Standalone "$name.exe" runs on its own; keep it anywhere.
  To uninstall: delete what you copied.

Then let your host scan for new plug-ins. Nothing else needs installing: the plug-in uses only
libraries that come with Windows.

EOF
    written "%APPDATA%" "Quorvane DSP/Settings.xml" | sed 's#/#\\#g; s#https:\\\\#https://#; s#\\downloads\\versions.txt#/downloads/versions.txt#'
    cat <<EOF

The faceplate typeface, Archivo Narrow, is licensed under the SIL Open Font License (OFL.txt).
EOF
  } | sed 's/$/\r/' > "$payload/INSTALL.txt"

  rm -f "$dist/$base.zip"
  (cd "$work" && zip -q -X -r "$dist/$base.zip" "$base")
  echo "$dist/$base.zip"

  local icon=()
  [ -f "$payload/$name.vst3/PlugIn.ico" ] && icon=("-DICON=$payload/$name.vst3/PlugIn.ico")
  makensis -V2 -NOCD "-DPAYLOAD=$payload" "-DVERSION=$version" "-DSITE=$site" "-DOUTFILE=$dist/$base-setup.exe" \
    "${icon[@]}" "$here/scripts/installer.nsi" > "$work/makensis.log" || { cat "$work/makensis.log" >&2; exit 1; }
  echo "$dist/$base-setup.exe"
}

# --- Linux -------------------------------------------------------------------------------------
# The tree's architecture: the framework names the VST3's folder after it.
arch="$(sed -n 's/^JUCE_TARGET_ARCHITECTURE:INTERNAL=//p' "$tree/CMakeCache.txt")"
case "$arch" in
  aarch64)
    debian_arch=arm64 strip=aarch64-linux-gnu-strip platform="aarch64 (64-bit ARM)"
    sysroot="$(sed -n 's/^QUORVANE_ARM64_SYSROOT:PATH=//p' "$tree/CMakeCache.txt")" ;;
  *) debian_arch=amd64 strip=strip platform="x86-64" ;;
esac

linux() {
  local base="$slug-$version-linux-$arch"
  mkdir "$work/$base"
  cp -r "$from/VST3/$name.vst3" "$from/LV2/$name.lv2" "$from/Standalone/$name" "$work/$base/"
  find "$work/$base" -type f \( -name '*.so' -o -name "$name" \) -exec "$strip" --strip-unneeded --remove-section=.comment {} +
  sed 's/\r$//' "$licence" > "$work/$base/OFL.txt"
  { cat <<EOF
$name $version for Linux ($platform)

With the Debian package (${slug}_${version}_${debian_arch}.deb; Debian 12, Ubuntu 22.04 and later)
  sudo apt install ./${slug}_${version}_${debian_arch}.deb
  It puts the VST3 plug-in into /usr/lib/vst3/, the LV2 plug-in into /usr/lib/lv2/ and the
  Standalone into /usr/bin/$slug, with an entry in the desktop's application menu.
  To uninstall: sudo apt remove $slug

With this archive
VST3     copy the folder "$name.vst3" into ~/.vst3/
         (for every user: /usr/local/lib/vst3/)
LV2      copy the folder "$name.lv2" into ~/.lv2/
         (for every user: /usr/local/lib/lv2/)
Standalone
         "$name" runs on its own; keep it anywhere, for example in ~/bin/.
         To uninstall: delete what you copied.

Then let your host scan for new plug-ins (in Ardour: Window > Plugin Manager > Re-scan).
Built on Debian 12; it uses the system's FreeType, libpng, libjpeg, zlib and libcurl
(Debian: apt install libfreetype6 libpng16-16 libjpeg62-turbo zlib1g libcurl4), and X11 and
ALSA or JACK at run time.

EOF
    written "~/.config" "Application Support/Quorvane DSP/Settings.xml"
    cat <<EOF

The faceplate typeface, Archivo Narrow, is licensed under the SIL Open Font License (OFL.txt).
EOF
  } > "$work/$base/INSTALL.txt"
  tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner -czf "$dist/$base.tar.gz" "$base"
  echo "$dist/$base.tar.gz"
  debian "$work/$base"
}

# The Debian package, from the stripped files of the archive ($1): the bundles where Debian's hosts
# look (/usr/lib/vst3, /usr/lib/lv2), the Standalone as /usr/bin/<slug> with a desktop entry, its
# icons and a manual page; the run-time dependencies as dpkg-shlibdeps finds them in the binaries.
debian() {
  local files="$1" root="$work/deb" doc="$work/deb/usr/share/doc/$slug"
  mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$doc" \
           "$root/usr/share/applications" "$root/usr/share/man/man1"
  cp -r "$files/$name.vst3" "$root/usr/lib/vst3/"
  cp -r "$files/$name.lv2" "$root/usr/lib/lv2/"
  cp "$files/$name" "$root/usr/bin/$slug"
  local icons="$tree/resources/icons" png size
  if [ -d "$icons" ]; then
    for png in "$icons"/icon-*.png; do
      size="${png##*/icon-}"; size="${size%.png}"
      mkdir -p "$root/usr/share/icons/hicolor/${size}x${size}/apps"
      cp "$png" "$root/usr/share/icons/hicolor/${size}x${size}/apps/$slug.png"
    done
  fi
  cat > "$root/usr/share/applications/$slug.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=$name
GenericName=Harmonic tremolo
Comment=Harmonic tremolo with valve drive
Exec=$slug
Icon=$slug
Terminal=false
Categories=AudioVideo;Audio;
Keywords=tremolo;guitar;effect;
EOF
  cat > "$work/$slug.1" <<EOF
.TH ${slug^^} 1 "" "$version" "Quorvane Audio"
.SH NAME
$slug \\- $name, the Standalone application
.SH SYNOPSIS
.B $slug
.SH DESCRIPTION
Runs the $name plug-in on its own, with the audio and MIDI devices chosen in its Options menu.
The same plug-in is installed for hosts as a VST3 (/usr/lib/vst3) and an LV2 (/usr/lib/lv2) bundle.
.SH FILES
.TP
~/.config/Application Support/Quorvane DSP/Presets/Harmonic Tremolo/
presets, shared with the plug-ins
.TP
~/.config/Application Support/Quorvane DSP/Settings.xml
the editor's window size
.TP
~/.config/Application Support/Quorvane Audio/update-check.txt
the last daily check of $site/downloads/versions.txt for a newer version
.TP
~/.config/$name.settings
the audio and MIDI device settings
EOF
  gzip -9n < "$work/$slug.1" > "$root/usr/share/man/man1/$slug.1.gz"
  cat > "$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $name
Source: $site

Files: *
Copyright: Quorvane Audio
License: proprietary
 All rights reserved.

Files: usr/lib/vst3/* usr/lib/lv2/* usr/bin/$slug
Comment: The faceplate typeface compiled into the plug-in and the Standalone is
 Archivo Narrow, under the SIL Open Font License, version 1.1.
Copyright: $(grep -m1 '^Copyright' "$licence" | sed 's/^Copyright //; s/\r$//')
License: OFL-1.1

License: OFL-1.1
$(sed 's/\r$//; s/^[[:space:]]*$/./; s/^/ /' "$licence")
EOF
  local when
  when="$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2> /dev/null || date +%s)}")"
  printf '%s (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- Quorvane Audio <support@quorvane.audio>  %s\n' \
    "$slug" "$version" "$version" "$when" | gzip -9n > "$doc/changelog.gz"

  # dpkg-shlibdeps reads the package's name from a debian/control of its own.
  mkdir -p "$work/shlibs/debian"
  printf 'Source: %s\n\nPackage: %s\nArchitecture: %s\n' "$slug" "$slug" "$debian_arch" > "$work/shlibs/debian/control"
  local depends binaries=("$root/usr/bin/$slug") foreign=()
  while IFS= read -r -d '' so; do binaries+=("$so"); done < <(find "$root/usr/lib" -name '*.so' -print0)
  if [ "$debian_arch" != amd64 ]; then
    # The libraries are the sysroot's, which no package database of this machine lists: their
    # packages' symbols and shlibs files (kept in the sysroot by arm64-sysroot.sh) stand as those of
    # a package beside this one.
    mkdir -p "$work/shlibs/debian/sysroot/DEBIAN"
    cat "$sysroot"/var/lib/dpkg/info/*.symbols > "$work/shlibs/debian/sysroot/DEBIAN/symbols"
    cat "$sysroot"/var/lib/dpkg/info/*.shlibs > "$work/shlibs/debian/sysroot/DEBIAN/shlibs"
    foreign=("-l$sysroot/usr/lib/$arch-linux-gnu" "-l$sysroot/lib/$arch-linux-gnu")
  fi
  depends="$(cd "$work/shlibs" && DEB_HOST_ARCH="$debian_arch" dpkg-shlibdeps -O "${foreign[@]}" "${binaries[@]/#/-e}" \
             2> "$work/shlibs.log" | sed -n 's/^shlibs:Depends=//p')"
  [ -n "$depends" ] || { cat "$work/shlibs.log" >&2; echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
  cat > "$root/DEBIAN/control" <<EOF
Package: $slug
Version: $version
Architecture: $debian_arch
Maintainer: Quorvane Audio <support@quorvane.audio>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: $site
Description: harmonic tremolo with valve drive (VST3, LV2 and Standalone)
 $name splits the signal at a crossover into a low
 and a high band and makes the two pulse in turn under an LFO, as the
 harmonic tremolos of early valve amplifiers did, with a valve-style drive
 ahead of the split.
 .
 This package installs the VST3 plug-in into /usr/lib/vst3, the LV2 plug-in
 into /usr/lib/lv2 and the Standalone application as $slug.
EOF
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f -exec chmod 644 {} +
  chmod 755 "$root/usr/bin/$slug"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
  local deb="$dist/${slug}_${version}_${debian_arch}.deb"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
  echo "$deb"
}

case "$kind" in
  windows) windows ;;
  linux) linux ;;
  *) echo "usage: scripts/package.sh windows|linux <build tree> <dist folder>" >&2; exit 2 ;;
esac
