#!/usr/bin/env bash
# Starts the viewer of a build on the sample data set:
#   tools/start-viewer.sh BUILD_DIR
# Generates the sample vessel phantom into the viewer's data folder (once), writes its path
# into [config] DataPath of the viewer's settings file, and starts BUILD_DIR/program/volmira,
# which reopens it. Without a display it says how to run it instead.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
program="$build/program/volmira"
maker="$build/tools/make_sample_data"
[ -x "$program" ] || { echo "no viewer at $program: build first (tools/run.sh)" >&2; exit 1; }
[ -x "$maker" ] || { echo "no sample data generator at $maker" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  cat >&2 <<MSG
There is no display to show the viewer on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it on a desktop session, or under a virtual X server:
  xvfb-run -a -s "-screen 0 1600x1200x24" $0 $build
(tools/screenshot-viewer.sh $build takes a picture of it that way.)
MSG
  exit 2
fi

# The viewer's data folder, by the viewer's own rule: its program folder, unless that lies
# under /usr or /opt or cannot be written, then Documents/Zembrik/volmira.
program_folder=$(dirname "$program")
documents=$(xdg-user-dir DOCUMENTS 2>/dev/null || true)
if [ -z "$documents" ] || [ "$documents" = "$HOME" ]; then documents="$HOME/Documents"; fi
case "$program_folder" in
  /usr|/usr/*|/opt|/opt/*) data_folder="$documents/Zembrik/volmira" ;;
  *) if [ -w "$program_folder" ]; then data_folder="$program_folder"; else data_folder="$documents/Zembrik/volmira"; fi ;;
esac
mkdir -p "$data_folder"

sample="$data_folder/sample"
if [ -z "$(find "$sample" -name 'volume_797.raw' 2>/dev/null | head -n 1)" ]; then
  echo "Writing the sample data set into $sample"
  "$maker" "$sample" --size 192x160x128 >/dev/null
fi
data_path=$(find "$sample" -name 'volume_797.raw' | sort | head -n 1)
[ -n "$data_path" ] || { echo "the sample data set has no volume_797.raw" >&2; exit 1; }

# [config] DataPath := the sample, AbnormalEnd := 0 (so that it is reopened); every other
# line stays. Written beside the file and renamed over it. CR LF like the viewer writes.
ini="$data_folder/volmira.ini"
tmp="$ini.tmp.$$"
touch "$ini"
awk -v path="$data_path" '
  function put() { print "DataPath=" path "\r"; print "AbnormalEnd=0\r"; done = 1 }
  { sub(/\r$/, "") }
  /^\[/ { if (in_config && !done) put(); in_config = (tolower($0) == "[config]") }
  in_config && (tolower($0) ~ /^datapath=/ || tolower($0) ~ /^abnormalend=/) { next }
  { print $0 "\r" }
  in_config && /^\[/ && !done { put() }
  END { if (!done) { if (!in_config) print "[config]\r"; put() } }
' "$ini" > "$tmp"
mv "$tmp" "$ini"

echo "Starting $program on $data_path"
exec "$program"
