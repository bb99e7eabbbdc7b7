#!/usr/bin/env bash
# todays_formats.sh BUILD_DIR [ROW...]: the speed of the rows added for today's formats on a 10 s 1080p30 clip
# (a moving test pattern with a 48 kHz tone), two ways:
#   - reelwright-cli with the row as the window would convert it: wall and CPU seconds, and the speed
#     against real time (half real time or better for each format's default row, real time for 720p rows);
#   - convert_bench with each added encoder's option lines as the rows write them (wizard/PresetTable.cpp):
#     the engine against the ffmpeg tool given the same settings (ratio at most 1.05).
# ROW is FORMAT:INDEX as reelwright-cli takes them; without ROWs, the default rows of the added formats and one
# row of each added encoder. RUNS (default 2) is passed to convert_bench; BENCH=0 leaves it out. The clip and
# outputs go to a temporary folder that is removed at the end. The machine should be otherwise idle: other
# work on the two cores stretches the wall times (the CPU seconds say what the conversion itself cost).
set -euo pipefail
build=${1:?usage: todays_formats.sh BUILD_DIR [FORMAT:INDEX ...]}
shift
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip1080.mp4
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 10 -c:v libx264 -preset ultrafast -crf 16 -pix_fmt yuv420p -c:a aac -b:a 192k "$clip"

rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(mkv:1 webm:1 android:0 smarttv:2 opus:3 webm:2 webm:3 android:1 android:3 mp4:20 smarttv:0)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for row in "${rows[@]}"; do
  format=${row%%:*} index=${row##*:}
  out=$work/$format-$index
  mkdir -p "$out"
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$build/bin/reelwright-cli" -f "$format" -p "$index" -o "$out" "$clip" \
    >/dev/null 2>"$work/err" || { echo "$row: failed: $(tail -1 "$work/err")"; continue; }
  read -r wall user sys <"$work/time"
  file=$(ls "$out"/* | head -1)
  size=$(stat -c %s "$file")
  awk -v r="$row" -v w="$wall" -v u="$user" -v s="$sys" -v z="$size" 'BEGIN {
    printf "%-11s wall %6.2f s (%.2fx real time)  cpu %6.2f s  size %6.2f MB\n", r, w, 10 / w, u + s, z / 1e6 }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "${BENCH:-1}" = 0 ] && exit 0

# the option lines of the rows, encoder by encoder
export RUNS=${RUNS:-2}
bench() {
  local name=$1; shift
  echo "== $name"
  (cd "$work" && "$build/bin/convert_bench" "$clip" "$name" "$@" | grep -E "^run [0-9]|^best:|^convert ratio")
}
bench android.mp4 vcodec=libx264 preset=veryfast crf=22 level=40 maxrate=8000000 bufsize=16000000 \
  acodec=aac ab=192000 ar=48000 ac=2
bench hevc.mp4 vcodec=libx265 vtag=hvc1 preset=veryfast x265-params=log-level=error:high-tier=0 crf=22 \
  acodec=aac ab=192000 ar=48000 ac=2
bench vp9.webm vcodec=libvpx-vp9 deadline=realtime cpu-used=6 row-mt=1 crf=34 acodec=libopus ab=128000 ar=48000 ac=2
bench av1.webm vcodec=libsvtav1 preset=10 crf=30 acodec=libopus ab=160000 ar=48000 ac=2
