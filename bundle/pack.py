#!/usr/bin/env python3
"""pack.py BUNDLE_DIR PACKAGE SOURCE_DIR

Packs the bundle folder into the file Stream Deck installs, so that the same
commit always gives the same bytes: the layout of Elgato's CLI (every file
under com.varek.cad.sdPlugin/, no folder entries), the entries in the order
of their names, each one readable by all and writable by its owner, and each
dated with the commit's time (SOURCE_DATE_EPOCH when set, else the time of
SOURCE_DIR's last commit). The CLI itself dates every entry with the moment
of packing, so it cannot give the same bytes twice. Prints the package's
SHA-256 in the form `sha256sum --check` reads.
"""

import hashlib
import os
import subprocess
import sys
import time
import zipfile

FOLDER = "com.varek.cad.sdPlugin"
# rw-r--r--, with no file type, as the CLI writes it.
PERMISSIONS = 0o644 << 16
UNIX = 3
# The earliest time a zip entry can hold.
ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC


def commit_time(source_dir):
    """Seconds since 1970 of the source's commit, or an error message."""
    override = os.environ.get("SOURCE_DATE_EPOCH")
    if override is not None:
        if not override.isdigit():
            return None, f"SOURCE_DATE_EPOCH {override!r} is not a whole number of seconds"
        return int(override), None
    try:
        run = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    except OSError as e:
        return None, f"cannot run git: {e}"
    if run.returncode != 0 or not run.stdout.strip().isdigit():
        return None, (f"{source_dir} has no commit to date the package by "
                      f"({run.stderr.strip() or 'git gave no time'}); set SOURCE_DATE_EPOCH")
    return int(run.stdout.strip()), None


def bundle_entries(bundle):
    """Every file in the bundle as (name in the package, path), by name."""
    entries = []
    for root, _, names in os.walk(bundle):
        for name in names:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, bundle).replace(os.sep, "/")
            entries.append((f"{FOLDER}/{rel}", path))
    return sorted(entries)


def pack(bundle, package, seconds):
    # Written aside and renamed, so that a failed run never leaves a package
    # that looks whole.
    partial = package + ".partial"
    date_time = time.gmtime(max(seconds, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(partial, "w") as z:
        for name, path in bundle_entries(bundle):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = UNIX
            info.external_attr = PERMISSIONS
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, package)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: pack.py BUNDLE_DIR PACKAGE SOURCE_DIR")
    bundle, package, source_dir = sys.argv[1:]
    if not os.path.isfile(os.path.join(bundle, "manifest.json")):
        sys.exit(f"pack.py: {bundle} holds no manifest.json; build the bundle first")
    seconds, problem = commit_time(source_dir)
    if problem:
        sys.exit(f"pack.py: {problem}")
    pack(bundle, package, seconds)
    print(f"{sha256(package)}  {os.path.basename(package)}")


if __name__ == "__main__":
    main()
