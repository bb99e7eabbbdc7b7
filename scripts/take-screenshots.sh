#!/usr/bin/env bash
# Takes the software centre's screenshots from the built program under a virtual display: the input list
# with three clips, the output choice, and a batch converting. The pictures are of the program's window
# alone. LANG chooses the program's language, as for any start.
#
#   scripts/take-screenshots.sh [OUTPUT_FOLDER]      (default: resources/desktop/screenshots)
#
# Needs Xvfb, xdotool and ImageMagick (REELWRIGHT_GUI_TOOLS=1 ./scripts/install-deps.sh, plus xdotool) and
# the ffmpeg tool; BUILD_DIR names the build tree (default build).
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root_dir/build}
out=${1:-$root_dir/resources/desktop/screenshots}
mkdir -p "$out"
for tool in Xvfb xdotool import ffmpeg; do
  command -v "$tool" >/dev/null || { echo "take-screenshots.sh: $tool is not installed" >&2; exit 1; }
done
program=$build/bin/reelwright
[ -x "$program" ] || { echo "take-screenshots.sh: build the program first ($program)" >&2; exit 1; }

work=$(mktemp -d)
home=$work/home
xvfb= app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Clips that look like a user's: a holiday film, a concert recording and a song.
clips=$home/Videos
mkdir -p "$clips" "$home/Documents"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=40 \
  -f lavfi -i sine=frequency=440:duration=40 -c:v libx264 -preset ultrafast -c:a aac "$clips/Holiday by the sea.mp4"
ffmpeg -nostdin -v error -f lavfi -i smptehdbars=size=1920x1080:rate=25:duration=95 \
  -f lavfi -i sine=frequency=330:duration=95 -c:v libx264 -preset ultrafast -c:a aac "$clips/Concert in the park.mkv"
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=523:duration=214 -c:a libmp3lame "$clips/Evening song.mp3"

# A display of its own, the first free number from a random start.
display=$((200 + RANDOM % 400))
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done

HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state \
  QT_QPA_PLATFORM=xcb "$program" "$clips/Holiday by the sea.mp4" "$clips/Concert in the park.mkv" \
  "$clips/Evening song.mp3" >"$work/program.log" 2>&1 &
app=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { cat "$work/program.log" >&2; echo "take-screenshots.sh: no window" >&2; exit 1; }
sleep 3  # the clips are probed and their thumbnails drawn
shot() {
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  import -window "$window" "$out/$1.png"
  echo "$out/$1.png"
}
shot input-list
xdotool key --window "$window" alt+n
sleep 1.5
shot output-choice
xdotool key --window "$window" alt+n
sleep 6  # a few seconds into the batch
shot converting
