#!/usr/bin/env python3
"""The desktop entry and the AppStream data tell the same story: the same media types, the newest release
is the version the edition profile gives, every screenshot is in the tree at the size the data states, and
the launchable names the installed desktop entry."""
import configparser
import re
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

source = Path(sys.argv[1])
desktop_dir = source / "resources" / "desktop"
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(desktop_dir / "reelwright.desktop", encoding="utf-8")
entry_types = [t for t in entry["Desktop Entry"]["MimeType"].split(";") if t]
check(len(entry_types) == len(set(entry_types)), "the desktop entry lists a media type twice")

metainfo_files = sorted(desktop_dir.glob("*.metainfo.xml"))
check(len(metainfo_files) == 1, f"expected one metainfo file, found {metainfo_files}")
component = ET.parse(metainfo_files[0]).getroot()
cid = component.findtext("id")
check(metainfo_files[0].name == f"{cid}.metainfo.xml", f"file {metainfo_files[0].name} is not named after id {cid}")

provided = [m.text for m in component.iterfind("provides/mediatype")]
check(sorted(provided) == sorted(entry_types),
      "media types differ between the desktop entry and the AppStream data: "
      f"only in the entry {sorted(set(entry_types) - set(provided))}, "
      f"only in the AppStream data {sorted(set(provided) - set(entry_types))}")

launchable = component.find("launchable[@type='desktop-id']")
check(launchable is not None and launchable.text == "reelwright.desktop",
      "the launchable does not name reelwright.desktop")

profile = (source / "resources" / "lame.dll").read_text(encoding="utf-8")
version = re.search(r"^\s*Version\s*=\s*(\S+)", profile, re.M | re.I).group(1)
releases = component.findall("releases/release")
check(releases and releases[0].get("version") == version,
      f"the newest release is {releases[0].get('version') if releases else None}, the edition profile says {version}")
dates = [r.get("date") for r in releases]
check(dates == sorted(dates, reverse=True), f"releases are not newest first: {dates}")

shots = component.findall("screenshots/screenshot")
check(sum(1 for s in shots if s.get("type") == "default") == 1, "not exactly one default screenshot")
for shot in shots:
    image = shot.find("image")
    check(bool((shot.findtext("caption") or "").strip()), f"screenshot {image.text} has no caption")
    local = desktop_dir / "screenshots" / image.text.rsplit("/", 1)[-1]
    if not local.is_file():
        failures.append(f"screenshot {image.text} is not in {local.parent}")
        continue
    header = local.read_bytes()[:24]
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{local.name} is not a PNG")
    width, height = struct.unpack(">II", header[16:24])
    check((str(width), str(height)) == (image.get("width"), image.get("height")),
          f"{local.name} is {width}x{height}, the data says {image.get('width')}x{image.get('height')}")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
