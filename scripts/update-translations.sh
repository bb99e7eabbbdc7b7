#!/usr/bin/env bash
# Refreshes the translation sources (resources/translations/*.ts) from the program's texts with Qt
# Linguist's lupdate: new texts come in marked unfinished, texts no longer in the code go. Translate the
# unfinished ones (Qt Linguist, or by hand in the .ts file: fill <translation> and drop type="unfinished"),
# then build: the .qm files are made from the .ts files by the build.
#
# reelwright_en.ts holds only the English plural forms ("%n file(s)" as "1 file" / "2 files").
# The engine's own lines and the command-line twin stay English and are not in the files.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || lupdate=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null)/lupdate
[ -x "$lupdate" ] || { echo "update-translations.sh: lupdate not found (apt install qt6-l10n-tools)" >&2; exit 1; }
sources=(app wizard download ui)
for ts in resources/translations/reelwright_*.ts; do
  options=(-no-obsolete -locations none -silent)
  case "$ts" in *_en.ts) options+=(-pluralonly) ;; esac
  "$lupdate" "${options[@]}" -I . "${sources[@]}" -ts "$ts"
done
# What is left to translate.
grep -c 'type="unfinished"' resources/translations/reelwright_*.ts || true
