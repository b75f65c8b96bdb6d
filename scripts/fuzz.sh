#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and libFuzzer and runs them, each
# from a copy of its corpus in fuzz/corpus/, side by side. Fails when any
# harness finds an input that breaks it; the input is kept and named.
#
#   scripts/fuzz.sh [SECONDS [HARNESS...]]     (default: 300 s, all harnesses)
#
# Seeds are random unless FUZZ_SEED is set (then harness k runs with
# FUZZ_SEED + k); a harness that passes is reported with its seed, so that
# its run can be repeated. BUILD_DIR (default build-fuzz), FUZZ_JOBS (default 6).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-fuzz}
jobs=${FUZZ_JOBS:-6}
seconds=${1:-300}
[ $# -gt 0 ] && shift
all=(key_decoder fid_scan wildcard disk_format fat_check display_text cursor_model word_reader console_output)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")
for h in "${harnesses[@]}"; do
  [ -d "$here/fuzz/corpus/$h" ] || { echo "no harness named $h (have: ${all[*]})" >&2; exit 2; }
done

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DZEB_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DZEB_TESTS=OFF -DZEB_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target "${harnesses[@]/#/fuzz_}" >/dev/null

runs=$build/fuzz-runs
rm -rf "$runs"
mkdir -p "$runs"

# One harness: a fresh copy of its corpus (libFuzzer adds to it), a log,
# and the inputs it finds under findings/.
run_one() {
  local h=$1 seed=$2 dir=$runs/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  cp "$here/fuzz/corpus/$h"/* "$dir/corpus/"
  local seed_arg=()
  [ -n "$seed" ] && seed_arg=(-seed="$seed")
  "$build/fuzz/fuzz_$h" "${seed_arg[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" \
    >"$dir/log" 2>&1
}

pids=()
k=0
for h in "${harnesses[@]}"; do
  seed=""
  [ -n "${FUZZ_SEED:-}" ] && seed=$((FUZZ_SEED + k))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$h" "$seed" &
  pids+=("$!")
  k=$((k + 1))
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  dir=$runs/$h
  runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  used_seed=$(sed -n 's/^INFO: Seed: *//p' "$dir/log" | head -1) # as libFuzzer chose or was given it
  findings=$(find "$dir/findings" -type f | sort)
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    failed=1
    echo "fuzz $h: FAILED (status $status)"
    tail -n 40 "$dir/log" | sed 's/^/    /'
    for f in $findings; do
      echo "    finding: $f (add it to fuzz/corpus/$h/ with the fix)"
    done
  else
    echo "fuzz $h: ok, ${runs_done:-?} inputs in ${seconds} s${used_seed:+, seed $used_seed}"
  fi
done
exit "$failed"
