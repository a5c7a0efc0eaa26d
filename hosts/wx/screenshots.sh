#!/usr/bin/env bash
# Screenshots of both programs' windows under a virtual X server: docs/test-console.png and
# docs/kilnmark.png, and with xdotool the writer's about box, docs/kilnmark-about.png. Takes the programs from build/release/bin unless BUILD_DIR names another
# build. A window manager (openbox), when installed, draws the title bars; xdotool, when
# installed, presses Alt+O in the console first so that its pane shows COM3's opening lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${BUILD_DIR:-$root/build/release}/bin
out=$root/docs

if [ "${QB_SCREENSHOT_DISPLAY:-}" != 1 ]; then
  exec env QB_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

scratch=$(mktemp -d)
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# A fresh home and state (a new emulated chip); the writer finds no defaults file here.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state
export NO_AT_BRIDGE=1
mkdir -p "$HOME" "$out"
cd "$scratch"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi

# The id of the top-level window whose title is $1, once it is mapped.
window_id() {
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree | grep -F "\"$1\": (" | awk '{print $1}' | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  echo "screenshots: no window \"$1\"" >&2
  return 1
}

# shoot PROGRAM TITLE FILE [KEYS]
shoot() {
  "$bin/$1" >/dev/null 2>&1 &
  local pid=$!
  local id
  id=$(window_id "$2")
  sleep 1
  if [ -n "${4:-}" ] && command -v xdotool >/dev/null; then
    xdotool windowactivate --sync "$id" key "$4"
    sleep 1
  fi
  import -window "$id" -frame "$out/$3"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "screenshots: $out/$3"
}

shoot test "Quillon Test Program Ver 3.1.4.5" test-console.png alt+o
shoot Kilnmark "QB-7140X EEPROM Writer ver 1.0.0.3" kilnmark.png

# The about box: a right click on the writer's own surface opens its window menu, whose about
# item has the letter A.
if command -v xdotool >/dev/null; then
  "$bin/Kilnmark" >/dev/null 2>&1 &
  pid=$!
  id=$(window_id "QB-7140X EEPROM Writer ver 1.0.0.3")
  sleep 1
  xdotool windowactivate --sync "$id" mousemove --window "$id" 4 4 click 3
  sleep 1
  xdotool key a
  about=$(window_id "關於 Kilnmark")
  sleep 1
  import -window "$about" -frame "$out/kilnmark-about.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "screenshots: $out/kilnmark-about.png"
fi
