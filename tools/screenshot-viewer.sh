#!/usr/bin/env bash
# Takes a screenshot of the viewer on the sample data set under a virtual X server:
#   tools/screenshot-viewer.sh BUILD_DIR [OUT.png] [SECONDS]
# With VIEWER_DPI=192 the virtual screen has 192 pixels per inch (twice the sizes).
# Needs xvfb-run (Debian's xvfb) and ImageMagick's `import` (Debian's imagemagick).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [OUT.png] [SECONDS]}" && pwd)
out="${2:-$build/viewer-screenshot.png}"
wait_seconds="${3:-6}"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }
command -v import >/dev/null || { echo "import is missing: apt-get install imagemagick" >&2; exit 1; }
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
dpi="${VIEWER_DPI:-96}"
if [ "$dpi" -gt 96 ]; then screen="3200x2400x24"; else screen="1600x1200x24"; fi
export QT_FONT_DPI="$dpi"

xvfb-run -a -s "-screen 0 $screen -dpi $dpi" bash -c '
  set -u
  "$0/tools/start-viewer.sh" "$1" &
  viewer=$!
  sleep "$3"
  import -window root "$2"
  kill -TERM "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
' "$top" "$build" "$out" "$wait_seconds"
echo "Screenshot: $out"
