#!/usr/bin/env bash
# Works on one of the framework client patches in this folder (see README.md).
#   refresh.sh open  <patch> <dir>   the framework's files with the patches up to and including
#                                    <patch> into <dir> (made afresh), to edit there
#   refresh.sh write <patch> <dir>   rewrites <patch> as the change from the framework's files with
#                                    the patches before it to <dir>'s files; its preface stays
#   refresh.sh check <vst3|lv2> [dir]  applies the format's patches in turn, stopping at the first
#                                    that does not apply; leaves the files (and any .rej) in dir
# The framework's modules are read from $JUCE_MODULES (Debian's /usr/share/juce/modules unless
# set), with Unix line endings, as CMakeLists.txt copies them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
modules="${JUCE_MODULES:-/usr/share/juce/modules}"

usage() { sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# The framework files a format's patches change; the first is the one the target compiles. Keep
# in step with the quorvane_patch_client calls in CMakeLists.txt.
framework_files() {
  case "$1" in
    vst3) echo "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp juce_audio_processors/format_types/juce_VST3Common.h" ;;
    lv2) echo "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp" ;;
    *) echo "unknown format: $1" >&2; exit 2 ;;
  esac
}

# fresh_copy <format> <dir>: the framework's files, unpatched, side by side in <dir>. A folder
# already there is emptied only when it holds nothing but such files (and patch's leftovers).
fresh_copy() {
  local names=" " entry
  for f in $(framework_files "$1"); do names+="$(basename "$f") "; done
  if [ -d "$2" ]; then
    for entry in "$2"/* "$2"/.[!.]*; do
      [ -e "$entry" ] || continue
      entry="$(basename "$entry")"
      [[ "$names" == *" ${entry%.rej} "* || "$names" == *" ${entry%.orig} "* ]] ||
        { echo "$2 holds other files ($entry): give a new folder" >&2; exit 2; }
    done
  fi
  rm -rf "$2" && mkdir -p "$2"
  for f in $(framework_files "$1"); do
    sed 's/\r$//' "$modules/$f" >"$2/$(basename "$f")"
  done
}

# apply_patches <dir> <patch>...: applies each in turn as CMakeLists.txt does; fails on the first
# that does not apply, naming it.
apply_patches() {
  local dir="$1"; shift
  for p in "$@"; do
    if ! patch --forward --no-backup-if-mismatch --batch --quiet -p1 -d "$dir" -i "$p"; then
      echo "does not apply: $(basename "$p")" >&2
      return 1
    fi
  done
}

# The format and the patches of a patch's format before it, from its name (<format>-NN-*.patch).
format_of() { basename "$1" | sed -n 's/^\([a-z0-9]*\)-[0-9][0-9]-.*\.patch$/\1/p'; }
patches_of() { find "$here" -maxdepth 1 -name "$1-[0-9][0-9]-*.patch" | LC_ALL=C sort; }
patches_before() {
  local format; format="$(format_of "$1")"
  patches_of "$format" | while read -r p; do [[ "$(basename "$p")" < "$(basename "$1")" ]] && echo "$p"; done
}

[ $# -ge 2 ] || usage
command="$1"
case "$command" in
  open | write)
    [ $# -eq 3 ] || usage
    patch_file="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    dir="$3"
    format="$(format_of "$patch_file")"
    [ -n "$format" ] || { echo "not a <format>-NN-<concern>.patch name: $2" >&2; exit 2; }
    mapfile -t before < <(patches_before "$patch_file")
    ;;
  check)
    format="$2"
    dir="${3:-$(mktemp -d)}"
    fresh_copy "$format" "$dir"
    mapfile -t all < <(patches_of "$format")
    for p in "${all[@]}"; do
      apply_patches "$dir" "$p" || { echo "the files before it, and its rejects, are in $dir" >&2; exit 1; }
      echo "applies: $(basename "$p")"
    done
    echo "all ${#all[@]} $format patches apply; the patched files are in $dir"
    exit 0
    ;;
  *) usage ;;
esac

if [ "$command" = open ]; then
  [ -f "$patch_file" ] || { echo "no such patch: $patch_file" >&2; exit 2; }
  fresh_copy "$format" "$dir"
  apply_patches "$dir" "${before[@]}" "$patch_file"
  echo "$dir holds the $format client through $(basename "$patch_file"); edit it, then: $0 write $2 $dir"
  exit 0
fi

# write: the preface is everything before the first file header; a new patch starts with a
# preface to fill in.
base="$(mktemp -d)"
trap 'rm -rf "$base"' EXIT
fresh_copy "$format" "$base"
apply_patches "$base" "${before[@]}"
{
  if [ -f "$patch_file" ]; then
    sed '/^--- a\//,$d' "$patch_file"
  else
    printf 'What this changes, the fault it mends (in which host), and the tests that fail without it.\n\n'
  fi
  for f in $(framework_files "$format"); do
    name="$(basename "$f")"
    [ -f "$dir/$name" ] || continue
    diff -u --label "a/$name" --label "b/$name" "$base/$name" "$dir/$name" || [ $? -eq 1 ]
  done
} >"$patch_file.new"
mv "$patch_file.new" "$patch_file"
echo "wrote $(basename "$patch_file")"

# The patches after it must still apply on top.
mapfile -t all < <(patches_of "$format")
fresh_copy "$format" "$base"
apply_patches "$base" "${all[@]}" || { echo "refresh the patch named above next" >&2; exit 1; }
echo "all ${#all[@]} $format patches apply in turn"
