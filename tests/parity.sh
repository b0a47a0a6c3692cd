# shellcheck shell=bash
# Shared by the scripts that compare another build's output with the native build's; sourced.
# They run every factory preset and keep, in $worst and $status, the largest difference met and
# whether any was over the limit.

# factory_presets <native build tree>: the factory presets' names, as the renderer lists them, in $presets.
factory_presets() {
  mapfile -t presets < <("$1/quorvane-render" --help | sed -n '/^Factory presets:/,/^User presets:/p' | grep -o '"[^"]*"' | tr -d '"')
  [ ${#presets[@]} -gt 0 ] || { echo "no factory presets in the renderer's help"; exit 1; }
}

# wav_frames <file.wav>: the bytes after the data chunk's header (the 32-bit float samples).
wav_frames() {
  local at
  at=$(grep -obUa data "$1" | head -n 1 | cut -d: -f1)
  tail -c +$((at + 9)) "$1"
}

# compare <what> <limit> <raw floats a> <raw floats b>: prints the largest difference of the two
# files of 32-bit floats and notes it in $worst, or in $status when over the limit or the lengths differ.
worst=0 status=0
compare() {
  local difference
  difference=$(paste <(od -An -v -w4 -t f4 "$3") <(od -An -v -w4 -t f4 "$4") | awk '
    NF != 2 { bad = 1 }
    { d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d; n++ }
    END { if (bad || n == 0) print "unequal-length"; else printf "%.3g\n", m }')
  echo "$1 = $difference"
  if [ "$difference" = unequal-length ] || awk -v d="$difference" -v l="$2" 'BEGIN { exit !(d > l) }'; then
    status=1
  else
    worst=$(awk -v a="$worst" -v b="$difference" 'BEGIN { print (b > a ? b : a) }')
  fi
}

# render_presets <native build tree> <label> <limit> <command...>: in the working folder, every
# factory preset run over the gallery's test signal with a transport at 120 BPM (the synced presets
# lock to the beat) by the native renderer and by the command (given the renderer's arguments, with
# file names relative to this folder), the two outputs compared sample by sample.
render_presets() {
  local native="$1" label="$2" limit="$3"
  shift 3
  "$native/quorvane_gallery" gallery > /dev/null
  cp gallery/test-signal.wav in.wav
  factory_presets "$native"
  for preset in "${presets[@]}"; do
    "$native/quorvane-render" in.wav native.wav --preset "$preset" --bpm 120 > /dev/null
    "$@" in.wav other.wav --preset "$preset" --bpm 120 > /dev/null
    compare "$preset: max |$label|" "$limit" <(wav_frames native.wav) <(wav_frames other.wav)
  done
  echo "render parity over ${#presets[@]} factory presets: largest difference $worst"
}
