#!/usr/bin/env bash
# Builds the tests and the benchmarks with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all: every test, each benchmark's quick run and the fuzz replay. They run in a
# temporary folder of this run's own (under $TMPDIR, /tmp when unset), removed at the end, so
# that whatever else lies in the temporary folder is neither seen nor touched; a canary tree
# planted beside the tests' own folders before the first test is checked after the last one
# (tools/testing/temp_canary.cpp).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
build="${VOLMIRA_TEST_BUILD:-$top/build-test}"
# lld links the large test executables in a fraction of ld's time.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLMIRA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVOLMIRA_BENCHMARKS=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build "$build" -j "$(nproc)"
run=$(mktemp -d "${TMPDIR:-/tmp}/volmira-tests-XXXXXX")
# A test that failed half way may leave a folder read-only.
trap 'chmod -R u+w "$run" 2>/dev/null; rm -rf "$run"' EXIT
cd "$build"
TMPDIR="$run" ctest --output-on-failure -j "$(nproc)" --timeout 900
