#!/usr/bin/env python3
"""pack_check.py CLI PACKER BUNDLE_DIR OUTPUT_DIR SOURCE_DIR

Packs the bundle with our packer and checks the file Stream Deck installs:
a zip whose com.varek.cad.sdPlugin/ folder holds exactly the bundle's files,
byte for byte, including the manifest, the executable it names and every
image it names at 1x and @2x. The validator checks that images exist but not
their size, so the sizes are checked here from the PNG headers. The package
must have the entries, permissions and host that Elgato's CLI gives the same
folder, carry the commit's time, and be the same bytes when packed again.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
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


def same_layout_as_cli(package, cli_package):
    """What differs in names, permissions and host between our package and
    the one Elgato's CLI packs from the same folder."""
    def layout(path):
        with zipfile.ZipFile(path) as z:
            return {i.filename: (i.create_system, i.external_attr) for i in z.infolist()}
    ours, theirs = layout(package), layout(cli_package)
    problems = [f"the CLI packs {n} but we do not" for n in sorted(theirs.keys() - ours.keys())]
    problems += [f"we pack {n} but the CLI does not" for n in sorted(ours.keys() - theirs.keys())]
    for name in sorted(ours.keys() & theirs.keys()):
        if ours[name] != theirs[name]:
            problems.append(f"{name}: (host, attributes) {ours[name]} where the CLI writes {theirs[name]}")
    return problems


def dated_by_commit(package, source_dir):
    """Every entry carries the time of the source's last commit (UTC)."""
    seconds = int(subprocess.check_output(["git", "-C", source_dir, "log", "-1", "--format=%ct"], text=True))
    commit = time.gmtime(seconds)[:6]
    commit = commit[:5] + (commit[5] // 2 * 2,)  # a zip entry holds even seconds
    with zipfile.ZipFile(package) as z:
        return [f"{i.filename} is dated {i.date_time}, not the commit's {commit}"
                for i in z.infolist() if i.date_time != commit]


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    print(done.stdout)
    if done.returncode != 0:
        sys.exit(f"{command[0]} exited with status {done.returncode}")


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: pack_check.py CLI PACKER BUNDLE_DIR OUTPUT_DIR SOURCE_DIR")
    cli, packer, bundle, output, source_dir = sys.argv[1:]
    package = os.path.join(output, PACKAGE)
    # A package left from an earlier run must not pass for a new one.
    if os.path.exists(package):
        os.remove(package)
    env_time = os.environ.pop("SOURCE_DATE_EPOCH", None)
    if env_time is not None:
        print(f"pack_check: ignoring SOURCE_DATE_EPOCH={env_time}; the commit dates the package")

    run([sys.executable, packer, bundle, package, source_dir])
    if not os.path.exists(package):
        sys.exit(f"the packer did not write {package}")
    with open(package, "rb") as f:
        first = f.read()

    problems = check(package, bundle)
    problems += dated_by_commit(package, source_dir)
    with tempfile.TemporaryDirectory() as elsewhere:
        # The CLI writes the manifest back into the folder it packs (without
        # its last line break), so it packs a copy.
        copy = os.path.join(elsewhere, "com.varek.cad.sdPlugin")
        shutil.copytree(bundle, copy)
        run([cli, "pack", "--no-update-check", "--no-file-list", "-f", "-o", elsewhere, copy])
        problems += same_layout_as_cli(package, os.path.join(elsewhere, PACKAGE))
        # Packed again a moment later, into another folder: the same bytes.
        again = os.path.join(elsewhere, "again", PACKAGE)
        os.makedirs(os.path.dirname(again))
        time.sleep(2)
        run([sys.executable, packer, bundle, again, source_dir])
        with open(again, "rb") as f:
            if f.read() != first:
                problems.append("packing the same folder twice gave different bytes")

    for p in problems:
        print(f"pack_check: {p}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"pack_check: {package} holds the bundle, in the CLI's layout, dated by the commit, "
          "and packs to the same bytes twice")


if __name__ == "__main__":
    main()
