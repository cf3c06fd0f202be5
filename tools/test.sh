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
# lld links the large test executables in a fraction of ld's time. A compiler warning fails the
# build: the builds stay free of them.
# A compiler cache, where the machine has one, makes a rebuild of an unchanged file free.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLMIRA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVOLMIRA_BENCHMARKS=ON -DVOLMIRA_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
run=$(mktemp -d "${TMPDIR:-/tmp}/volmira-tests-XXXXXX")
# A test that failed half way may leave a folder read-only.
trap 'chmod -R u+w "$run" 2>/dev/null; rm -rf "$run"' EXIT
# The tests that start an X server or the built programs (each a slot of "desktop") a third of
# the cores at once, at least two; VOLMIRA_DESKTOP_SLOTS sets another number.
cores=$(nproc)
slots=${VOLMIRA_DESKTOP_SLOTS:-$((cores / 3 > 2 ? cores / 3 : 2))}
printf '{"version":{"major":1,"minor":0},"local":[{"desktop":[{"id":"0","slots":%d}]}]}\n' "$slots" \
  >"$build/test-resources-run.json"
cd "$build"
TMPDIR="$run" ctest --output-on-failure -j "$cores" --timeout 900 --resource-spec-file "$build/test-resources-run.json"
