#!/usr/bin/env python3
"""Every text the user reads has its translation, and each translation keeps what the program fills in.

Runs Qt's lupdate over the sources into copies of resources/translations/*.ts, so a text added to the code
since the files were refreshed shows up as untranslated here. A translation must keep the source's
placeholders (%1, %n, %s: a lost one drops a file name or a count) and its access key (one "&")."""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

source = Path(sys.argv[1])
lupdate = sys.argv[2] if len(sys.argv) > 2 else shutil.which("lupdate")
if not lupdate or not Path(lupdate).exists():
    print("SKIP: lupdate is not installed")
    sys.exit(77)

HOW = ("Run scripts/update-translations.sh, then translate the texts marked unfinished in "
       "resources/translations/ (Qt Linguist, or fill <translation> and drop type=\"unfinished\").")
PLACEHOLDER = re.compile(r"%(?:\d+|n|s|L\d+)")
ACCESS_KEY = re.compile(r"&(?=\w)")

failures = []
with tempfile.TemporaryDirectory() as tmp:
    for ts in sorted((source / "resources" / "translations").glob("reelwright_*.ts")):
        copy = Path(tmp) / ts.name
        shutil.copy(ts, copy)
        options = ["-no-obsolete", "-locations", "none", "-silent"]
        if ts.name.endswith("_en.ts"):
            options.append("-pluralonly")
        # -I: the headers are found, so a text in a member function gets its file's context
        subprocess.run([lupdate, *options, "-I", str(source), *(str(source / d) for d in ("app", "wizard", "download", "ui")),
                        "-ts", str(copy)], check=True)
        for context in ET.parse(copy).getroot().iter("context"):
            name = context.findtext("name")
            for message in context.iter("message"):
                text = message.findtext("source") or ""
                translation = message.find("translation")
                forms = [f.text or "" for f in translation.iter("numerusform")] or [translation.text or ""]
                where = f"{ts.name} [{name}] {text!r}"
                if translation.get("type") == "unfinished" or not all(f.strip() for f in forms):
                    failures.append(f"no translation: {where}")
                    continue
                if ts.name.endswith("_en.ts"):
                    continue
                wanted = sorted(set(PLACEHOLDER.findall(text)))
                for form in forms:
                    if sorted(set(PLACEHOLDER.findall(form))) != wanted and not (
                            message.get("numerus") == "yes" and set(PLACEHOLDER.findall(form)) <= set(wanted)):
                        failures.append(f"placeholders {wanted} not kept in {form!r}: {where}")
                    if len(ACCESS_KEY.findall(text)) != len(ACCESS_KEY.findall(form)):
                        failures.append(f"access key not kept in {form!r}: {where}")

for f in failures:
    print("FAIL:", f)
if failures:
    print(HOW)
sys.exit(1 if failures else 0)
