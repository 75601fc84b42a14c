#!/usr/bin/env bash
# Opens ZORClient on the fleet-server stand-in (tools/fleet_server, seeded with client_seed.json,
# wire texts in code page 936) with the stand-in's address filled in. With a display it waits for
# the program to end. Without one it runs everything under a private Xvfb with openbox, logs in
# as the seeded administrator with xdotool, writes a screenshot of the logged-in main window to
# build/manager/zorclient-main.png, and closes the program.
# Called by ./build.sh client after the build; expects build/manager/ZORClient.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/manager/ZORClient
[ -x "$bin" ] || { echo "build/manager/ZORClient is missing: run ./build.sh client" >&2; exit 1; }
work=$(mktemp -d /tmp/zorclient-run-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in on a free port; its first line names the port.
python3 tools/fleet_server/fleet_server.py 0 --seed tools/fleet_server/client_seed.json \
  --encoding gbk >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/server.out")
[ -n "$port" ] || { cat "$work/server.log" >&2; echo "the stand-in did not start" >&2; exit 1; }
echo "fleet-server stand-in on 127.0.0.1:$port (accounts: admin/admin123, viewer/viewer1)"

# The build tree is a portable layout: its settings are build/manager/config/zormanager.cfg.
config=build/manager/config
mkdir -p "$config"
printf '%s' '<ZORManagerConfig><ServerList><Server><IP>127.0.0.1</IP></Server></ServerList><LastServer>127.0.0.1</LastServer><Account>admin</Account></ZORManagerConfig>' \
  >"$config/zormanager.cfg"
chmod 600 "$config/zormanager.cfg"
export ZORCLIENT_PORT=$port

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "$bin" && code=0 || code=$?
  echo "ZORClient ended with exit code $code"
  exit "$code"
fi

# No display: a private X server with a window manager, driven with xdotool.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

"$bin" >"$work/client.log" 2>&1 &
client=$!
pids+=($client)

find_window() { # minimum width -> the first visible window of the program at least that wide
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null || true); do
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
      [ "${WIDTH:-0}" -ge "$1" ] && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  return 1
}

login=$(find_window 300) || { cat "$work/client.log" >&2; echo "no login window" >&2; exit 1; }
xdotool windowactivate --sync "$login" 2>/dev/null || true
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$login")"
# The password field and the log-in button of layout/login.xml.
xdotool mousemove $((X + 250)) $((Y + 218)) click 1
sleep 0.3
xdotool type --delay 40 'admin123'
xdotool mousemove $((X + 262)) $((Y + 309)) click 1

main=$(find_window 800) || { cat "$work/client.log" >&2; echo "no main window" >&2; exit 1; }
sleep 2
shot=build/manager/zorclient-main.png
import -window root "$shot"
echo "screenshot of the logged-in main window: $shot"
# The main window's own close button (top right).
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH - 24)) $((Y + 19)) click 1
for _ in $(seq 200); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$client" 2>/dev/null; then
  echo "ZORClient did not end after its window was closed" >&2
  exit 1
fi
wait "$client" && code=0 || code=$?
echo "ZORClient ended with exit code $code"
exit "$code"
