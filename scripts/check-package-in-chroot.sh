#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 made by debootstrap, as a user would (apt install
# ./reelwright_*.deb), starts the program as its menu entry does, converts a clip with the installed
# command-line twin, removes the package with apt and checks that none of its files is left. Everything
# happens in a throwaway folder that is removed at the end; the machine itself is not touched.
#
#   sudo scripts/check-package-in-chroot.sh reelwright_VERSION_ARCH.deb [MIRROR]
#
# Needs root, debootstrap and the Debian mirror (default http://deb.debian.org/debian).
set -euo pipefail
deb=$(readlink -f "$1")
mirror=${2:-http://deb.debian.org/debian}
[ -f "$deb" ] || { echo "no package $1" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "run as root (chroot, mounts)" >&2; exit 1; }

root=$(mktemp -d /var/tmp/reelwright-chroot.XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== debootstrap bookworm"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log"; rm -f "$root.debootstrap.log"; fail "debootstrap"; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"  # the program finds its own folder through /proc/self/exe
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root apt-get update -q >/dev/null

echo "== apt install ./$(basename "$deb")"
in_root apt-get install -y -q "./tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 ||
  { tail -30 "$root/tmp/install.log"; fail "apt install"; }
grep -E '^(Setting up|Unpacking) reelwright' "$root/tmp/install.log"
in_root dpkg -L reelwright >"$root/tmp/files"

echo "== the menu entry's command"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/reelwright.desktop")
command=${exec_line%% *}
in_root sh -c "command -v $command" >/dev/null || fail "menu entry command $command not on PATH"
mkdir -p "$root/tmp/home"
in_root env HOME=/tmp/home QT_QPA_PLATFORM=offscreen timeout -s TERM 15 "$command" >"$root/tmp/run.log" 2>&1 &&
  status=0 || status=$?
# 124: still running when the time-out ended it, which SIGTERM does through the normal close path.
[ "$status" = 124 ] || [ "$status" = 0 ] || { cat "$root/tmp/run.log"; fail "the program ended with $status"; }
settings=$(find "$root/tmp/home/.config" -name system.dat | head -n1)
[ -n "$settings" ] || { cat "$root/tmp/run.log"; fail "the program wrote no settings"; }
echo "started; settings in ${settings#"$root"}"

echo "== reelwright-cli converts"
in_root ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
  -f lavfi -i sine=duration=2 -c:v mpeg4 -c:a aac /tmp/clip.mp4 2>/dev/null || true  # a recommended package
if [ -f "$root/tmp/clip.mp4" ]; then
  in_root reelwright-cli -f MP3 -o /tmp/out /tmp/clip.mp4 || fail "reelwright-cli"
  [ -s "$root/tmp/out/clip.mp3" ] || fail "no clip.mp3"
  echo "clip.mp4 -> clip.mp3 ($(stat -c %s "$root/tmp/out/clip.mp3") bytes)"
else
  echo "(ffmpeg not installed with the package: conversion not tried)"
fi

echo "== apt remove reelwright"
in_root apt-get remove -y -q reelwright >/dev/null
left=()
while IFS= read -r f; do
  [ -e "$root$f" ] && [ ! -d "$root$f" ] && left+=("$f")
done <"$root/tmp/files"
[ -d "$root/usr/lib/reelwright" ] && left+=(/usr/lib/reelwright/)
[ ${#left[@]} -eq 0 ] || fail "left after apt remove: ${left[*]}"
echo "removed; none of its $(wc -l <"$root/tmp/files") paths is left"
