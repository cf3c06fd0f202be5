#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the sanitizers into build-fuzz/, runs each
# for SECONDS, several at once (FUZZ_JOBS, the cores by default), and prints each target's
# executions and any sanitizer report. Exits non-zero on a finding; a finding's input is left
# in build-fuzz/fuzz-runs/<target>/artifacts/ (it belongs in fuzz/<target>/repro/ once mended).
#   tools/fuzz.sh 600                     every target for ten minutes
#   FUZZ_TARGETS="kdz zvol" tools/fuzz.sh 60
#   FUZZ_KEEP_GOING=1 tools/fuzz.sh 120    past a finding, keeping every one (libFuzzer's fork mode)
set -euo pipefail
seconds="${1:?usage: tools/fuzz.sh SECONDS}"
top=$(cd "$(dirname "$0")/.." && pwd)
# clang and its fuzzer runtime beside the build's own packages.
"$top/tools/install-deps.sh" clang-14 libclang-rt-14-dev

build="${VOLMIRA_FUZZ_BUILD:-$top/build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"
CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVOLMIRA_SANITIZE=ON -DVOLMIRA_FUZZ=ON -DVOLMIRA_TESTS=OFF -DVOLMIRA_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_all

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for program in "$build"/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && targets+=("${program##*/fuzz_}")
  done
fi

runs="$build/fuzz-runs"
# The targets' work folders in memory where there is such a file system: the viewer's settings
# are written durably after every change, and a disk's flushes would take most of the time.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
keep=()
[ -n "${FUZZ_KEEP_GOING:-}" ] && keep=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
run_one() {
  local name="$1" out="$runs/$1"
  rm -rf "$out/artifacts"
  mkdir -p "$out/corpus" "$out/artifacts"
  # A target's reproducers are there once one of its findings was mended.
  local inputs=("$out/corpus" "$top/fuzz/$name/corpus")
  [ -d "$top/fuzz/$name/repro" ] && inputs+=("$top/fuzz/$name/repro")
  # New inputs go into the run's own corpus; the seeds and reproducers are only read. A run
  # starts in its own folder, so that nothing a target does lands in the source tree.
  (cd "$out" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
     "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -malloc_limit_mb=512 \
       -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$out/artifacts/" "${keep[@]}" \
       "${inputs[@]}" >"$out/log" 2>&1) &&
    echo 0 >"$out/rc" || echo $? >"$out/rc"
}

running=0
for name in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$name" ] || { echo "no fuzz target $name" >&2; exit 2; }
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzzing $name for ${seconds} s"
  run_one "$name" &
  running=$((running + 1))
done
wait || true

found=0
printf '\n%-16s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  out="$runs/$name"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
  # Fork mode prints no final stats: its last "#N: cov: ..." line counts the executions.
  [ -z "$execs" ] && execs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$out/log" | tail -1)
  rc=$(cat "$out/rc" 2>/dev/null || echo 1)
  artifacts=$(find "$out/artifacts" -type f 2>/dev/null | head -3)
  if [ "$rc" = 0 ] && [ -z "$artifacts" ]; then
    printf '%-16s %14s  %s\n' "$name" "${execs:-?}" clean
  else
    found=1
    printf '%-16s %14s  %s\n' "$name" "${execs:-?}" "FINDING (exit $rc) ${artifacts//$'\n'/ }"
  fi
done
for name in "${targets[@]}"; do
  out="$runs/$name"
  rc=$(cat "$out/rc" 2>/dev/null || echo 1)
  [ "$rc" = 0 ] && [ -z "$(find "$out/artifacts" -type f 2>/dev/null)" ] && continue
  echo
  echo "=== $name: the report (full log: $out/log)"
  pattern='^==[0-9]+==ERROR|runtime error|ERROR: libFuzzer|Deadly signal'
  if first=$(grep -n -m1 -E "$pattern" "$out/log" | cut -d: -f1) && [ -n "$first" ]; then
    sed -n "$first,\$p" "$out/log" | grep -v -E '^(#[0-9]+|  NEW_FUNC|INFO:)' | head -40
  else
    tail -40 "$out/log"
  fi
done
exit "$found"
