#!/usr/bin/env bash
# Builds one libFuzzer target per outside input (clang 14, with address and undefined-behaviour
# sanitizers) and runs each in turn on one processor, printing the inputs each ran and how fast.
#   scripts/fuzz.sh [seconds per target]
# Without a time, each target runs 1,000,000 inputs (and stops after an hour if it is that slow).
# An input running past 10 s is reported as a hang. New inputs collect in build-fuzz/corpus/<target>;
# crashes and hangs are written to build-fuzz/<target>-crash-* and <target>-timeout-*.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$here/scripts/setup.sh"
if [ $# -gt 0 ]; then
  limit=(-max_total_time="$1"); what="${1}s"
else
  limit=(-runs=1000000 -max_total_time=3600); what="1,000,000 inputs"
fi

for p in clang-14 libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang-14 libclang-rt-14-dev
    break
  fi
done

dir="$here/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fsanitize-recover=undefined -fno-omit-frame-pointer"
targets=(state preset layout update)
# Warnings as errors are held in the GCC trees; this one only looks for crashes.
CC=clang-14 CXX=clang++-14 configure_and_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_WARNINGS_AS_ERRORS=OFF -DQUORVANE_BUILD_FUZZERS=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  -- "${targets[@]/#/quorvane_fuzz_}"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for t in "${targets[@]}"; do
  dict="$here/tests/fuzz/xml.dict"
  [ "$t" = layout ] && dict="$here/tests/fuzz/json.dict"
  [ "$t" = update ] && dict=""
  mkdir -p "$dir/corpus/$t"
  echo "== $t ($what)"
  (cd "$dir" && "$dir/tests/fuzz/quorvane_fuzz_$t" "${limit[@]}" -print_final_stats=1 \
      -max_len=65536 -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$dir/$t-" ${dict:+-dict="$dict"} \
      "$dir/corpus/$t" "$here/tests/fuzz/corpus/$t" > "$dir/fuzz-$t.log" 2>&1) || status=1
  grep -E "^Done|stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|invariant broken|Test unit written" \
      "$dir/fuzz-$t.log" || true
done
exit $status
