#!/usr/bin/env python3
"""pack_check.py CLI BUNDLE_DIR OUTPUT_DIR

Packs the bundle with Elgato's CLI and checks the file Stream Deck installs:
a zip whose com.varek.cad.sdPlugin/ folder holds exactly the bundle's files,
byte for byte, including the manifest, the executable it names and every
image it names at 1x and @2x. The validator checks that images exist but not
their size, so the sizes are checked here from the PNG headers.
"""

import json
import os
import struct
import subprocess
import sys
import zipfile

FOLDER = "com.varek.cad.sdPlugin/"
PACKAGE = "com.varek.cad.streamDeckPlugin"

# Size in pixels at 1x of each kind of image the manifest names.
ICON, CATEGORY, ACTION, KEY = (256, 256), (28, 28), (20, 20), (72, 72)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def images_named(manifest):
    """(path without extension, 1x size) for every image the manifest names."""
    yield manifest.get("Icon"), ICON
    yield manifest.get("CategoryIcon"), CATEGORY
    for action in manifest.get("Actions", []):
        yield action.get("Icon"), ACTION
        for state in action.get("States", []):
            yield state.get("Image"), KEY


def bundle_files(bundle):
    files = {}
    for root, _, names in os.walk(bundle):
        for name in names:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, bundle).replace(os.sep, "/")
            with open(path, "rb") as f:
                files[rel] = f.read()
    return files


def check(package, bundle):
    problems = []
    if not zipfile.is_zipfile(package):
        return [f"{package} is not a zip file"]
    with zipfile.ZipFile(package) as z:
        entries = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}

    outside = sorted(n for n in entries if not n.startswith(FOLDER))
    if outside:
        problems.append(f"entries outside {FOLDER}: {outside}")
    packed = {n[len(FOLDER):]: data for n, data in entries.items() if n.startswith(FOLDER)}

    expected = bundle_files(bundle)
    for name in sorted(expected.keys() - packed.keys()):
        problems.append(f"missing from the package: {name}")
    for name in sorted(packed.keys() - expected.keys()):
        problems.append(f"in the package but not in the bundle: {name}")
    for name in sorted(expected.keys() & packed.keys()):
        if expected[name] != packed[name]:
            problems.append(f"differs from the bundle's copy: {name}")

    if "manifest.json" not in packed:
        return problems + ["no manifest.json in the package"]
    try:
        manifest = json.loads(packed["manifest.json"])
    except ValueError as e:
        return problems + [f"manifest.json is not JSON: {e}"]

    for key in ("CodePath", "CodePathWin"):
        exe = manifest.get(key)
        if exe != "varek-streamdeck.exe" or exe not in packed:
            problems.append(f"{key} {exe!r} is not the packed varek-streamdeck.exe")
    for action in manifest.get("Actions", []):
        page = action.get("PropertyInspectorPath")
        if page is not None and page not in packed:
            problems.append(f"{action.get('UUID')}: no {page} in the package")

    for base, (w, h) in images_named(manifest):
        if not isinstance(base, str):
            problems.append(f"an image path is missing or not a string: {base!r}")
            continue
        for suffix, scale in (("", 1), ("@2x", 2)):
            name = f"{base}{suffix}.png"
            if name not in packed:
                problems.append(f"missing image: {name}")
                continue
            size = png_size(packed[name])
            if size != (w * scale, h * scale):
                problems.append(f"{name} is {size}, not {(w * scale, h * scale)}")
    return problems


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: pack_check.py CLI BUNDLE_DIR OUTPUT_DIR")
    cli, bundle, output = sys.argv[1:]
    package = os.path.join(output, PACKAGE)
    # A package left from an earlier run must not pass for a new one.
    if os.path.exists(package):
        os.remove(package)

    run = subprocess.run(
        [cli, "pack", "--no-update-check", "--no-file-list", "-f", "-o", output, bundle],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    print(run.stdout)
    if run.returncode != 0:
        sys.exit(f"pack exited with status {run.returncode}")
    if not os.path.exists(package):
        sys.exit(f"pack did not write {package}")

    problems = check(package, bundle)
    for p in problems:
        print(f"pack_check: {p}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"pack_check: {package} holds the bundle")


if __name__ == "__main__":
    main()
