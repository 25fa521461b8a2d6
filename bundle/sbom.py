#!/usr/bin/env python3
"""sbom.py PACKAGE VERSION CXX SOURCE_DIR OUTPUT

Writes OUTPUT, an SPDX 2.3 document in JSON naming what the package ships:
the plugin, the executable inside it, and what the compiler put into that
executable from the build machine (the static C++, GCC and MinGW-w64
runtimes, Boost's headers) and the Unicode data its tables were generated
from. Versions come from the machine's package database, found through the
files the compiler actually links, so the document names what was used, not
what was meant to be. The same commit on the same packages gives the same
bytes: the time is the commit's (as the package's entries), the namespace is
derived from the package's SHA-256, and keys and lists are sorted.
"""

import hashlib
import json
import os
import re
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack import FOLDER, commit_time  # noqa: E402

EXECUTABLE = f"{FOLDER}/varek-streamdeck.exe"
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"

# What the static link pulls in (checked against a link map: these are the
# archives and objects whose members end up in the executable), by the
# component they belong to. The compiler says where each one is, so the
# toolchain's own search order decides, as it does at link time.
LINKED = {
    "libstdc++": ["libstdc++.a"],
    "libgcc": ["libgcc.a", "libgcc_eh.a", "crtbegin.o", "crtend.o"],
    "winpthreads": ["libpthread.a"],
    "mingw-w64-crt": ["crt2.o", "libmingw32.a", "libmingwex.a", "libmsvcrt.a"],
}

COMPONENTS = {
    "libstdc++": {
        "summary": "GNU C++ standard library, linked statically",
        "licenseDeclared": GCC_RUNTIME,
        "relationship": "STATIC_LINK",
    },
    "libgcc": {
        "summary": "GCC low-level runtime and unwinder, linked statically",
        "licenseDeclared": GCC_RUNTIME,
        "relationship": "STATIC_LINK",
    },
    "winpthreads": {
        "summary": "MinGW-w64 POSIX threads for Windows, linked statically",
        # expat for the library, BSD-3-Clause and public domain for a few
        # of its files, as Debian's copyright file lists them.
        "licenseDeclared": "NOASSERTION",
        "licenseComments": "MIT (expat), with a few files under BSD-3-Clause "
                           "or in the public domain",
        "relationship": "STATIC_LINK",
    },
    "mingw-w64-crt": {
        "summary": "MinGW-w64 C runtime start-up and support code, linked statically",
        "licenseDeclared": "NOASSERTION",
        "licenseComments": "ZPL-2.1, public domain and several permissive licences, "
                           "file by file as Debian's copyright file lists them",
        "relationship": "STATIC_LINK",
    },
    "boost": {
        "summary": "Boost headers (Asio, Beast, JSON), compiled into the executable",
        "licenseDeclared": "BSL-1.0",
        "relationship": "CONTAINS",
    },
    "unicode-character-database": {
        "summary": "Unicode Character Database (UnicodeData.txt, CaseFolding.txt, "
                   "PropList.txt), compiled into the executable's text tables",
        "relationship": "CONTAINS",
    },
}


def fail(message):
    sys.exit(f"sbom.py: {message}")


def run(command):
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    except OSError as e:
        fail(f"cannot run {command[0]}: {e}")
    if done.returncode != 0:
        fail(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return done.stdout.strip()


def owner(path):
    """The Debian package that installed PATH, without its architecture."""
    # dpkg -S knows the path as the package put it, before any symlink.
    lines = run(["dpkg-query", "-S", path]).splitlines()
    owners = {line.split(":", 1)[0] for line in lines if line.endswith(": " + path)}
    if len(owners) != 1:
        fail(f"{path} belongs to {sorted(owners) or 'no package'}")
    return owners.pop()


def installed(package):
    """(version, architecture) of an installed Debian package."""
    version, arch = run(["dpkg-query", "-W", "-f=${Version}\t${Architecture}", package]).split("\t")
    if not version:
        fail(f"{package} has no version in the package database")
    return version, arch


def linked_file(cxx, name):
    path = run([cxx, f"-print-file-name={name}"])
    if not os.path.isabs(path) or not os.path.exists(path):
        fail(f"{cxx} finds no {name}")
    return os.path.normpath(path)


def debian_component(files):
    """The one Debian package the files come from, its version and arch."""
    packages = {owner(f) for f in files}
    if len(packages) != 1:
        fail(f"{files} come from several packages: {sorted(packages)}")
    package = packages.pop()
    return (package, *installed(package))


def unicode_version(source_dir):
    """The Unicode version the committed tables were generated from."""
    tables = os.path.join(source_dir, "src", "text", "unicode_tables.cpp")
    with open(tables, encoding="utf-8") as f:
        head = f.read(1024)
    found = re.search(r"Unicode Character Database\s*(?://\s*)?(\d+\.\d+\.\d+)", head)
    if not found:
        fail(f"{tables} names no Unicode version")
    return found.group(1)


def ucd_file_version(path):
    with open(path, encoding="utf-8") as f:
        found = re.match(r"# \w+-(\d+\.\d+\.\d+)\.txt", f.readline())
    return found.group(1) if found else None


def checksums(data):
    return [{"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
            {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()}]


def spdx_id(name):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", name.replace("+", "x"))


def purl(package, version, arch):
    quoted = version.replace("+", "%2B").replace(":", "%3A")
    return {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
            "referenceLocator": f"pkg:deb/debian/{package}@{quoted}?arch={arch}"}


def component(key, version, package, package_version, arch, source):
    about = COMPONENTS[key]
    entry = {
        "SPDXID": spdx_id(key),
        "name": key,
        "versionInfo": version,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": about.get("licenseDeclared", "NOASSERTION"),
        "copyrightText": "NOASSERTION",
        "summary": about["summary"],
        "sourceInfo": f"Debian package {package} {package_version} on the build machine: {source}",
        "externalRefs": [purl(package, package_version, arch)],
        "primaryPackagePurpose": "LIBRARY" if key != "unicode-character-database" else "OTHER",
    }
    if "licenseComments" in about:
        entry["licenseComments"] = about["licenseComments"]
    return entry


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: sbom.py PACKAGE VERSION CXX SOURCE_DIR OUTPUT")
    package_path, version, cxx, source_dir, output = sys.argv[1:]
    seconds, problem = commit_time(source_dir)
    if problem:
        fail(problem)
    with open(package_path, "rb") as f:
        package_bytes = f.read()
    # The executable as shipped: read from the package, not from the build
    # folder, so the document cannot name a copy the package does not hold.
    with zipfile.ZipFile(package_path) as z:
        exe_bytes = z.read(EXECUTABLE)
    package_sha256 = hashlib.sha256(package_bytes).hexdigest()
    package_name = os.path.basename(package_path)

    packages = []
    for key, names in LINKED.items():
        files = [linked_file(cxx, n) for n in names]
        deb, deb_version, arch = debian_component(files)
        packages.append(component(key, deb_version, deb, deb_version, arch,
                                  ", ".join(sorted(os.path.basename(f) for f in files))))

    boost_header = "/usr/include/boost/version.hpp"
    deb, deb_version, arch = debian_component([boost_header])
    packages.append(component("boost", deb_version, deb, deb_version, arch, "/usr/include/boost"))

    # The tables are committed; the machine's Unicode package is their
    # source only when it holds the same version, else the document would
    # name data the tables were not made from.
    ucd = unicode_version(source_dir)
    ucd_file = "/usr/share/unicode/PropList.txt"
    if not os.path.isfile(ucd_file):
        fail(f"no {ucd_file}: install unicode-data (tools/setup)")
    if ucd_file_version(ucd_file) != ucd:
        fail(f"the tables hold Unicode {ucd}, {ucd_file} holds {ucd_file_version(ucd_file)}")
    deb, deb_version, arch = debian_component([ucd_file])
    ucd_entry = component("unicode-character-database", ucd, deb, deb_version, arch,
                          "/usr/share/unicode")
    # The Unicode licence changed its name with 15.1.
    major_minor = tuple(int(p) for p in ucd.split(".")[:2])
    ucd_entry["licenseDeclared"] = "Unicode-3.0" if major_minor >= (15, 1) else "Unicode-DFS-2016"
    ucd_entry["supplier"] = "Organization: Unicode, Inc."
    packages.append(ucd_entry)

    plugin_id = "SPDXRef-Package-com.varek.cad"
    exe_id = "SPDXRef-File-varek-streamdeck.exe"
    packages.append({
        "SPDXID": plugin_id,
        "name": "com.varek.cad",
        "versionInfo": version,
        "packageFileName": package_name,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": checksums(package_bytes),
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "supplier": "Organization: VAREK",
        "summary": "VAREK Stream Deck plugin",
        "primaryPackagePurpose": "APPLICATION",
    })
    files = [{
        "SPDXID": exe_id,
        "fileName": f"./{EXECUTABLE}",
        "fileTypes": ["APPLICATION", "BINARY"],
        "checksums": checksums(exe_bytes),
        "licenseConcluded": "NOASSERTION",
        "copyrightText": "NOASSERTION",
    }]
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": plugin_id},
        {"spdxElementId": plugin_id, "relationshipType": "CONTAINS", "relatedSpdxElement": exe_id},
    ]
    for p in packages:
        if p["SPDXID"] != plugin_id:
            relationships.append({"spdxElementId": exe_id,
                                  "relationshipType": COMPONENTS[p["name"]]["relationship"],
                                  "relatedSpdxElement": p["SPDXID"]})

    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"{package_name} {version}",
        "documentNamespace": f"https://spdx.varek.invalid/com.varek.cad/{version}/{package_sha256}",
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds)),
            "creators": [f"Tool: varek-bundle-sbom.py-{version}"],
        },
        "packages": sorted(packages, key=lambda p: p["SPDXID"]),
        "files": files,
        "relationships": sorted(relationships, key=lambda r: (r["spdxElementId"],
                                                              r["relationshipType"],
                                                              r["relatedSpdxElement"])),
    }
    text = json.dumps(document, indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    partial = output + ".partial"
    with open(partial, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    # Silent: the package's SHA-256, which pack.py prints, stays the last
    # line of the build, where the README sends the reader.
    os.replace(partial, output)


if __name__ == "__main__":
    main()
