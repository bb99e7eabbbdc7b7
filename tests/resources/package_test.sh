#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it as a distribution would: its name and
# version, dependencies on the packages of every library the programs link (found by dpkg-shlibdeps), its
# contents (the programs, no build programs, compressed manual pages, copyright, desktop entry, AppStream
# data, icons), lintian without errors where lintian is installed, and an install and purge in a throwaway
# dpkg root that leaves nothing behind; the installed command-line twin converts a clip.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
for tool in dpkg-deb dpkg-shlibdeps dpkg ffmpeg; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(BUILD_DIR=$build "$source_dir/scripts/package.sh" --no-build "$tmp/out")
version=$(sed -n 's/^[[:space:]]*Version[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p' "$source_dir/resources/lame.dll")
[ "$(basename "$deb")" = "reelwright_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "control version"

# Every library either program links against comes from a package the control file depends on. (No pipe
# is cut short here: with pipefail a reader that stops early would end the script without a word.)
depends=$(dpkg-deb -f "$deb" Depends)
ldconfig -p >"$tmp/libraries"
for program in "$build/bin/reelwright" "$build/bin/reelwright-cli"; do
  while read -r lib; do
    path=$(awk -v l="$lib" '$1 == l && /x86-64|64bit/ && !found { print $NF; found = 1 }' "$tmp/libraries")
    [ -n "$path" ] || continue
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | sed -n '1s/:.*//p') || true
    [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p') || true
    [ -n "$owner" ] || continue
    case "$owner" in libc6 | libgcc-s1 | libstdc++6) continue ;; esac  # the base system, named when needed
    grep -Eq "(^|, )$owner( |,|$)" <<<"$depends" || fail "Depends lacks $owner (for $lib): $depends"
  done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

dpkg-deb -c "$deb" | awk '{ print $6, $7, $8 }' | sed 's|^\./||' >"$tmp/contents"
for f in usr/bin/reelwright-cli usr/lib/reelwright/reelwright usr/lib/reelwright/lame.dll \
  usr/lib/reelwright/sounds/done.wav usr/lib/reelwright/doc/README.md \
  usr/share/applications/reelwright.desktop usr/share/metainfo/org.reelwright.Reelwright.metainfo.xml \
  usr/share/icons/hicolor/256x256/apps/reelwright.png usr/share/icons/hicolor/16x16/apps/reelwright.png \
  usr/share/man/man1/reelwright.1.gz usr/share/man/man1/reelwright-cli.1.gz \
  usr/share/doc/reelwright/copyright usr/share/doc/reelwright/changelog.gz; do
  grep -q "^$f\( \|$\)" "$tmp/contents" || fail "$f is not in the package"
done
grep -q '^usr/bin/reelwright -> ../lib/reelwright/reelwright' "$tmp/contents" || fail "bin/reelwright link"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$tmp/lintian" 2>&1 ||
    { cat "$tmp/lintian"; fail "lintian reports errors"; }
  cat "$tmp/lintian"
fi

# Install and purge in a dpkg root of its own: every file comes and goes with the package.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkgr() { dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null "$@"; }
dpkgr -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
[ "$(readlink -f "$root/usr/bin/reelwright")" = "$root/usr/lib/reelwright/reelwright" ] || fail "installed link"
# The stripped command-line twin, as installed, converts.
ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 "$tmp/tone.wav"
"$root/usr/bin/reelwright-cli" -f MP3 -o "$tmp/converted" "$tmp/tone.wav" >"$tmp/cli.log" 2>&1 ||
  { cat "$tmp/cli.log"; fail "the installed reelwright-cli did not convert"; }
[ -s "$tmp/converted/tone.mp3" ] || fail "no tone.mp3 from the installed reelwright-cli"
dpkgr --purge reelwright >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' \
  ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left after purge: $left"
echo "package $(basename "$deb") checked"
