#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
build="${VOLMIRA_BUILD:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOLMIRA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/program/volmira" ]; then
  exec "$top/tools/start-viewer.sh" "$build"
fi
echo "Built into $build:"
find "$build/program" "$build/bench" -maxdepth 3 -type f -perm -u+x 2>/dev/null | sed "s|^$build/|  |" | sort
