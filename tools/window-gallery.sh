#!/usr/bin/env bash
# Pictures of the toolset's windows as a user sees them, under a virtual X server with a window
# manager: one PNG per window, language and screen resolution.
#   tools/window-gallery.sh BUILD_DIR OUT_DIR
# OUT_DIR/<window>-<ja|en>-<96|192>dpi.png. Each program runs from a private copy of the
# build's program folder, whose viewer settings (volmira.ini) give the language, as the
# viewer's own do; a plug-in is started as the viewer starts it, on the sample data set.
# GALLERY_WINDOWS="filvane tallyx" limits the run to those windows.
# GALLERY_WORK=DIR (a folder that does not exist yet) runs in DIR in place of a fresh temporary
# one: two runs in the same DIR show the same folder lines, so their pictures compare pixel
# for pixel.
# The viewer's windows ("volmira" in GALLERY_WINDOWS) are opened as a user opens them by the
# viewer's screen check (BUILD_DIR/tests/viewer_main_tests, in a build with the tests), which
# writes OUT_DIR/volmira-<window>-<ja|en>-<96|192>dpi.png of each window it checks.
# Needs Xvfb, xwininfo and ImageMagick's `import` (tools/install-deps.sh installs them, and
# openbox, used when present).
# VOLMIRA_TEST_DISPLAYS="first-last" keeps its X servers on those display numbers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR OUT_DIR}" && pwd)
out="${2:?usage: $0 BUILD_DIR OUT_DIR}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done

# The windows: the plug-ins, each started as the viewer starts it (its identity and its open
# data set) and found by its title, and the viewer's.
plugins=(cadenzo filvane App sorvel quietra annulo cubrio tallyx convexa tomsel)
window_names=("${plugins[@]}" volmira)

selected=("${window_names[@]}")
[ -n "${GALLERY_WINDOWS:-}" ] && read -r -a selected <<<"$GALLERY_WINDOWS"

if [ -n "${GALLERY_WORK:-}" ]; then
  mkdir "$GALLERY_WORK"
  work=$(cd "$GALLERY_WORK" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/window-gallery-XXXXXX")
fi
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$build/tools/make_sample_data" "$work/data" --no-kdz --no-acquisition >/dev/null

wait_for_window() {  # title, seconds: prints the window id
  local title="$1" tries=$(($2 * 10)) id
  for ((i = 0; i < tries; i++)); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

wait_until_viewable() {  # window id, seconds
  local tries=$(($2 * 10))
  for ((i = 0; i < tries; i++)); do
    xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" && return 0
    sleep 0.1
  done
  return 1
}

# VOLMIRA_TEST_DISPLAYS="first-last" keeps the X servers on those display numbers, tried in
# turn (as the tests' screens do), where several users share the machine; else the server
# picks a free one itself. Sets x_pid and display.
start_x() {  # screen size, dpi
  local numbers=("") first last n
  if [[ "${VOLMIRA_TEST_DISPLAYS:-}" =~ ^([0-9]+)(-([0-9]+))?$ ]]; then
    first=${BASH_REMATCH[1]} last=${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}
    numbers=()
    for ((n = first; n <= last; n++)); do numbers+=(":$n"); done
  fi
  for n in "${numbers[@]}"; do
    # Given its number, the server still names it on the descriptor once it takes clients;
    # one that cannot have the number ends without a word.
    exec 5< <(Xvfb $n -displayfd 1 -screen 0 "$1" -dpi "$2" -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
    read -r _ x_pid <&5
    display=""
    read -r display <&5 || true
    [ -n "$display" ] && return 0
    wait "$x_pid" 2>/dev/null || true
    exec 5<&-
  done
  x_pid=""
  return 1
}

failed=0
for dpi in 96 192; do
  if [ "$dpi" -gt 96 ]; then screen="3840x2400x24"; else screen="1920x1200x24"; fi
  start_x "$screen" "$dpi" || { echo "no X server could be started ($dpi dpi)" >&2; exit 1; }
  export DISPLAY=":$display"
  wm_pid=""
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    sleep 0.5
  fi
  for lang in ja en; do
    language=1
    [ "$lang" = en ] && language=0
    for name in "${selected[@]}"; do
      [ "$name" = volmira ] && continue  # below, both languages in one run
      run="$work/$name-$lang-$dpi"
      mkdir -p "$run/home"
      cp -r "$build/program" "$run/program"
      printf 'LanguageJa=%s\r\n' "$language" >"$run/program/volmira.ini"
      (cd "$run/program/plug-in/$name" && HOME="$run/home" XDG_RUNTIME_DIR="$run/home" \
         VOLMIRA_SESSION_DIR="$run/session" QT_FONT_DPI="$dpi" ASAN_OPTIONS=detect_leaks=0 \
         "./$name" "99999999|$work/data/scan_797.raw" >"$run/log" 2>&1) &
      pid=$!
      picture="$out/$name-$lang-${dpi}dpi.png"
      if id=$(wait_for_window "<$name>" 20) && wait_until_viewable "$id" 10; then
        sleep 1.5  # the first tick and its paints
        # What the screen shows at the window's place (a capture of the window itself can
        # miss what the server has not kept for it).
        info=$(xwininfo -id "$id")
        x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
        y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
        w=$(awk '/Width:/ {print $2}' <<<"$info")
        h=$(awk '/Height:/ {print $2}' <<<"$info")
        import -window root -crop "${w}x${h}+${x}+${y}" +repage "$picture"
        echo "$picture"
      else
        echo "no window of $name ($lang, $dpi dpi); its output:" >&2
        cat "$run/log" >&2
        failed=1
      fi
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      rm -rf "$run"
    done
  done
  if [[ " ${selected[*]} " == *" volmira "* ]]; then
    viewer_tests="$build/tests/viewer_main_tests"
    if [ -x "$viewer_tests" ]; then
      run="$work/volmira-$dpi"
      mkdir -p "$run/home" "$run/tmp"
      if ! (cd "$run" && HOME="$run/home" XDG_RUNTIME_DIR="$run/home" TMPDIR="$run/tmp" \
              VOLMIRA_SESSION_DIR="$run/session" QT_QPA_PLATFORM=xcb QT_FONT_DPI="$dpi" \
              ASAN_OPTIONS=detect_leaks=0 VOLMIRA_GALLERY_DIR="$out" \
              "$viewer_tests" --gtest_filter='*ViewerScreenCheck*' >"$run/log" 2>&1); then
        echo "the viewer's screen check failed ($dpi dpi); its output:" >&2
        cat "$run/log" >&2
        failed=1
      fi
      ls "$out"/volmira-*-"${dpi}dpi.png" 2>/dev/null || true
      rm -rf "$run"
    else
      echo "no $viewer_tests: the viewer's windows need a build with the tests" >&2
      failed=1
    fi
  fi
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$x_pid" 2>/dev/null || true
  wait "$x_pid" 2>/dev/null || true
  wm_pid="" x_pid=""
  exec 5<&-
done
exit $failed
