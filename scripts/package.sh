#!/usr/bin/env bash
# Makes the Debian package reelwright_VERSION_ARCH.deb from a build tree: installs the build into a staging
# root under /usr, adds what a Debian package carries (compressed manual pages, copyright, changelog,
# md5sums), strips the programs, and lets dpkg-shlibdeps find the distribution packages the programs link
# against. The version is the one the default edition profile gives (the one About shows).
#
#   scripts/package.sh [--no-build] [OUTPUT_FOLDER]      (default: the current folder)
#
# BUILD_DIR names the build tree (default build); without --no-build it is brought up to date first.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$root_dir/$build ;; esac

run_build=1
if [ "${1:-}" = --no-build ]; then
  run_build=0
  shift
fi
out=${1:-.}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ "$run_build" = 1 ]; then
  BUILD_DIR=$build "$root_dir/scripts/build.sh" --target reelwright reelwright-cli reel_resources
fi

name=reelwright
maintainer=${REELWRIGHT_MAINTAINER:-Reelwright developers <developers@reelwright.org>}
version=$(awk -F= 'tolower($1) ~ /^[ \t]*version[ \t]*$/ && !found { gsub(/[ \t\r]/, "", $2); print $2; found = 1 }' \
  "$root_dir/resources/lame.dll")
[ -n "$version" ] || { echo "package.sh: no Version in resources/lame.dll" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$out/${name}_${version}_${arch}.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022
pkg=$work/pkg

DESTDIR=$pkg cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }

# The programs without their debugging information, as Debian ships them (dh_strip's options).
while IFS= read -r -d '' f; do
  if [ "$(head -c4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
    chmod 0755 "$f"
  fi
done < <(find "$pkg" -type f -print0)

# Manual pages are compressed, with no time stamp inside, so the package is the same from the same tree.
find "$pkg/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +

doc=$pkg/usr/share/doc/$name
mkdir -p "$doc"
install -m 0644 "$root_dir/resources/debian/copyright" "$doc/copyright"
# A native package's change log, with the entry of this version (dated by the last commit).
{
  printf '%s (%s) unstable; urgency=medium\n\n' "$name" "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- %s  %s\n' "$maintainer" \
    "$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root_dir" log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n >"$doc/changelog.gz"

# Dependencies: the packages that hold the libraries the programs link against.
mkdir -p "$work/debian" "$pkg/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/debian/control"
programs=()
while IFS= read -r -d '' f; do
  if [ "$(head -c4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then programs+=("-e$f"); fi
done < <(find "$pkg" -type f -print0)
(cd "$work" && dpkg-shlibdeps -O "${programs[@]}" >"$work/substvars")
depends=$(sed -n 's/^shlibs:Depends=//p' "$work/substvars")
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# What the programs use beside the libraries: yt-dlp for today's sites, the ffmpeg tool to merge their
# streams, Qt's own translations for its dialogs.
recommends="yt-dlp, ffmpeg, qt6-translations-l10n"

installed_size=$(du -sk --apparent-size "$pkg/usr" | cut -f1)
cat >"$pkg/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: $recommends
Section: video
Priority: optional
Description: convert audio and video files, and download videos from links
 Reelwright is a desktop wizard that converts audio and video files into
 29 output formats (among them MP4, MKV, WebM, MP3, FLAC and Opus, and
 presets for phones, tablets, game consoles and television sets), one by
 one, several at a time or joined into one file.
 .
 It also downloads videos from pasted links, ready to convert. The
 package holds the window (reelwright) and its command-line twin
 (reelwright-cli) for scripts.
EOF

(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -type d -exec chmod 0755 {} +

dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
