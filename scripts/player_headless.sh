#!/usr/bin/env bash
# Runs the player on a private X server (Xvfb with openbox) for a few seconds: it opens the
# recording, plays, a screenshot is written, the window is closed with its close button (top
# left) and the player's exit code is this script's.
#   scripts/player_headless.sh <TOSKPlayer> <recording> <screenshot.png> [seconds]
set -euo pipefail
player=$1
recording=$2
shot=$3
seconds=${4:-8}

tmp=$(mktemp -d)
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d ' \n' <"$tmp/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.1
done

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$player" "$recording" &
pid=$!
sleep "$seconds"
import -window root "$shot"
echo "screenshot: $shot"
xdotool mousemove 21 19 click 1
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "TOSKPlayer did not close" >&2
  kill "$pid"
fi
status=0
wait "$pid" || status=$?
echo "TOSKPlayer exit code: $status"
exit "$status"
