#!/usr/bin/env python3
"""sbom_check.py PACK_PY SBOM_PY BUNDLE_DIR WORK_DIR SOURCE_DIR VERSION CXX

Packs the bundle as the package target does, writes its bill of materials
twice, and holds the document to what SPDX 2.3 requires and to the files it
describes: the hashes are computed here from the bundle's executable and the
package, and every version is asked of the package database again.
"""

import calendar
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import zipfile

EXE = "com.varek.cad.sdPlugin/varek-streamdeck.exe"
LINKED = {"libstdc++", "libgcc", "winpthreads", "mingw-w64-crt"}
COMPILED_IN = {"boost", "unicode-character-database"}

problems = []


def check(ok, message):
    if not ok:
        problems.append(message)
    return ok


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def installed_version(package):
    run = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return run.stdout.strip() if run.returncode == 0 else None


def sha256_checksum(element):
    values = [c.get("checksumValue") for c in element.get("checksums", [])
              if c.get("algorithm") == "SHA256"]
    return values[0] if len(values) == 1 else None


def main():
    pack_py, sbom_py, bundle, work_dir, source_dir, version, cxx = sys.argv[1:]
    os.makedirs(work_dir, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=work_dir) as tmp:
        package = os.path.join(tmp, "com.varek.cad.streamDeckPlugin")
        subprocess.run([sys.executable, pack_py, bundle, package, source_dir], check=True,
                       stdout=subprocess.DEVNULL)
        outputs = []
        for name in ("first.spdx.json", "second.spdx.json"):
            out = os.path.join(tmp, name)
            subprocess.run([sys.executable, sbom_py, package, version, cxx, source_dir, out],
                           check=True, stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                outputs.append(f.read())
        check(outputs[0] == outputs[1], "two runs on the same package wrote different documents")
        package_sha256 = sha256_of(package)
        with zipfile.ZipFile(package) as z:
            packed_at = z.getinfo(EXE).date_time
    exe_sha256 = sha256_of(os.path.join(bundle, "varek-streamdeck.exe"))

    doc = json.loads(outputs[0])
    check(doc.get("spdxVersion") == "SPDX-2.3", f"spdxVersion is {doc.get('spdxVersion')!r}")
    check(doc.get("dataLicense") == "CC0-1.0", f"dataLicense is {doc.get('dataLicense')!r}")
    check(doc.get("SPDXID") == "SPDXRef-DOCUMENT", f"SPDXID is {doc.get('SPDXID')!r}")
    check(bool(doc.get("name")), "the document has no name")
    namespace = doc.get("documentNamespace", "")
    check(re.fullmatch(r"[a-z]+://[^#\s]+", namespace) is not None,
          f"documentNamespace {namespace!r} is no URI without a fragment")
    check(package_sha256 in namespace, "documentNamespace does not derive from the package's SHA-256")
    info = doc.get("creationInfo", {})
    check(any(c.startswith("Tool: ") for c in info.get("creators", [])), "no 'Tool:' creator")
    created = info.get("created", "")
    if check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", created) is not None,
             f"created {created!r} is not UTC to the second"):
        seconds = calendar.timegm(time.strptime(created, "%Y-%m-%dT%H:%M:%SZ"))
        # A zip entry keeps even seconds only.
        as_zip = time.gmtime(seconds - seconds % 2)[:6]
        check(as_zip == packed_at, f"created {created} is not the package's time {packed_at}")

    elements = {"SPDXRef-DOCUMENT"}
    by_name = {}
    for p in doc.get("packages", []):
        sid = p.get("SPDXID", "")
        check(re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", sid) is not None, f"bad SPDXID {sid!r}")
        check(sid not in elements, f"SPDXID {sid} used twice")
        elements.add(sid)
        for field in ("name", "downloadLocation", "versionInfo"):
            check(bool(p.get(field)), f"package {sid} has no {field}")
        if p.get("filesAnalyzed", True):
            check("packageVerificationCode" in p,
                  f"package {sid} has its files analysed but no packageVerificationCode")
        by_name[p.get("name")] = p
    for f in doc.get("files", []):
        check(bool(f.get("fileName")) and bool(f.get("SPDXID")), "a file without name or SPDXID")
        check(any(c.get("algorithm") == "SHA1" for c in f.get("checksums", [])),
              f"file {f.get('fileName')} has no SHA1")
        elements.add(f.get("SPDXID"))

    plugin = by_name.get("com.varek.cad", {})
    check(plugin.get("versionInfo") == version,
          f"the plugin's version is {plugin.get('versionInfo')!r}, the project's {version}")
    check(plugin.get("primaryPackagePurpose") == "APPLICATION", "the plugin is no APPLICATION")
    check(sha256_checksum(plugin) == package_sha256, "the plugin's SHA-256 is not the package's")

    exes = [f for f in doc.get("files", []) if f.get("fileName") == f"./{EXE}"]
    exe = exes[0] if len(exes) == 1 else {}
    check(sha256_checksum(exe) == exe_sha256,
          f"the executable's SHA-256 is {sha256_checksum(exe)}, the built one's {exe_sha256}")

    for name in sorted(LINKED | COMPILED_IN):
        p = by_name.get(name)
        if not check(p is not None, f"no package {name}"):
            continue
        refs = [r["referenceLocator"] for r in p.get("externalRefs", [])
                if r.get("referenceType") == "purl"]
        found = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?arch=\w+", refs[0]) if refs else None
        if not check(found is not None, f"{name} names no Debian package"):
            continue
        deb, deb_version = found.group(1), found.group(2).replace("%2B", "+").replace("%3A", ":")
        check(deb_version == installed_version(deb),
              f"{name}: {deb} {deb_version}, installed {installed_version(deb)}")
        if name != "unicode-character-database":
            check(p.get("versionInfo") == deb_version, f"{name}'s version is not its package's")
    ucd = by_name.get("unicode-character-database", {})
    with open(os.path.join(source_dir, "src", "text", "unicode_tables.cpp"), encoding="utf-8") as f:
        check(f"// {ucd.get('versionInfo')} (" in f.read(1024),
              f"the tables were not generated from Unicode {ucd.get('versionInfo')}")

    relations = {(r.get("spdxElementId"), r.get("relationshipType"), r.get("relatedSpdxElement"))
                 for r in doc.get("relationships", [])}
    for a, _, b in relations:
        check(a in elements and b in elements, f"a relationship names an unknown element: {a}, {b}")
    check(("SPDXRef-DOCUMENT", "DESCRIBES", plugin.get("SPDXID")) in relations,
          "the document does not describe the plugin")
    check((plugin.get("SPDXID"), "CONTAINS", exe.get("SPDXID")) in relations,
          "the plugin does not contain the executable")
    for name in sorted(LINKED):
        check((exe.get("SPDXID"), "STATIC_LINK", by_name.get(name, {}).get("SPDXID")) in relations,
              f"the executable does not link {name} statically")
    for name in sorted(COMPILED_IN):
        check((exe.get("SPDXID"), "CONTAINS", by_name.get(name, {}).get("SPDXID")) in relations,
              f"the executable does not contain {name}")

    for p in problems:
        print(f"sbom_check: {p}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
