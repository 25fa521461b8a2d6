#!/usr/bin/env python3
"""Writes src/text/unicode_tables.cpp from the Unicode Character Database.

The tables are compact so that the plugin carries no more than it needs:
properties as sorted inclusive ranges, case mappings as runs of code points
that share one delta (consecutive, or every second one as in the alternating
upper/lower blocks). Lookups binary-search them, so both must be sorted and
disjoint; the generator checks that every run expands back to exactly the
mappings it was built from before writing anything.
"""

import argparse
import pathlib
import re
import shutil
import subprocess
import sys

UCD_DIR = pathlib.Path("/usr/share/unicode")
REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_OUTPUT = REPO_ROOT / "src" / "text" / "unicode_tables.cpp"

PRINTABLE_CATEGORY_CLASSES = ("L", "M", "N", "P", "S")
LINE_WIDTH = 100
INDENT = "    "


def data_lines(path):
    """The fields of each non-comment line, stripped of whitespace."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def file_version(path):
    """The version in a UCD file's first line, e.g. '# PropList-15.0.0.txt'."""
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    match = re.match(r"#\s*\S+-(\d+\.\d+\.\d+)\.txt", first)
    if not match:
        sys.exit(f"{path}: no version in the first line")
    return match.group(1)


def read_unicode_data(path):
    """General categories and simple upper/lower mappings by code point.

    Large blocks are listed as a '<..., First>' line followed by a
    '<..., Last>' line; every code point between them shares the category.
    """
    categories = {}
    upper = {}
    lower = {}
    range_start = None
    for fields in data_lines(path):
        code = int(fields[0], 16)
        name, category = fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = code
            continue
        if name.endswith(", Last>"):
            for c in range(range_start, code + 1):
                categories[c] = category
            range_start = None
            continue
        categories[code] = category
        if fields[12]:
            upper[code] = int(fields[12], 16)
        if fields[13]:
            lower[code] = int(fields[13], 16)
    return categories, upper, lower


def read_simple_folding(path):
    """CaseFolding.txt statuses C (common) and S (simple)."""
    folding = {}
    for fields in data_lines(path):
        if fields[1] in ("C", "S"):
            folding[int(fields[0], 16)] = int(fields[2], 16)
    return folding


def read_property_ranges(path, wanted):
    code_points = set()
    for fields in data_lines(path):
        if fields[1] != wanted:
            continue
        first, _, last = fields[0].partition("..")
        code_points.update(range(int(first, 16), int(last or first, 16) + 1))
    return code_points


def to_ranges(code_points):
    """Sorted code points merged into inclusive (first, last) ranges."""
    ranges = []
    for c in sorted(code_points):
        if ranges and ranges[-1][1] + 1 == c:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return [tuple(r) for r in ranges]


def to_runs(mapping):
    """Mappings merged into (first, last, delta, stride) runs.

    A run only grows with the very next mapped code point, so the code points
    it skips over are unmapped and the runs never interleave.
    """
    runs = []
    for c in sorted(mapping):
        delta = mapping[c] - c
        if runs:
            first, last, run_delta, stride = runs[-1]
            if run_delta == delta:
                if first == last and c - last in (1, 2):
                    runs[-1] = [first, c, delta, c - last]
                    continue
                if first != last and c - last == stride:
                    runs[-1][1] = c
                    continue
        runs.append([c, c, delta, 1])
    return [tuple(r) for r in runs]


def expand_runs(runs):
    expanded = {}
    for first, last, delta, stride in runs:
        for c in range(first, last + 1, stride):
            expanded[c] = c + delta
    return expanded


def check_runs(name, runs, mapping):
    if expand_runs(runs) != mapping:
        sys.exit(f"{name}: the runs do not reproduce the mapping")
    for previous, current in zip(runs, runs[1:]):
        if previous[1] >= current[0]:
            sys.exit(f"{name}: runs overlap at {current[0]:04X}")


def hex_code(c):
    return f"0x{c:04X}"


def wrap_entries(entries):
    """Entries packed into lines no wider than LINE_WIDTH."""
    lines = []
    line = ""
    for entry in entries:
        candidate = f"{line} {entry}," if line else f"{INDENT}{entry},"
        if line and len(candidate) > LINE_WIDTH:
            lines.append(line)
            candidate = f"{INDENT}{entry},"
        line = candidate
    if line:
        lines.append(line)
    return "\n".join(lines)


def range_table(name, ranges):
    entries = [f"{{{hex_code(a)}, {hex_code(b)}}}" for a, b in ranges]
    return f"constexpr codePointRange {name}[] = {{\n{wrap_entries(entries)}\n}};\n"


def run_table(name, runs):
    entries = [f"{{{hex_code(a)}, {hex_code(b)}, {d}, {s}}}" for a, b, d, s in runs]
    return f"constexpr caseRun {name}[] = {{\n{wrap_entries(entries)}\n}};\n"


def render(version, white_space, printable, fold, upper, lower):
    return f"""\
// Generated by tools/unicode/generate.py from the Unicode Character Database
// {version} (UnicodeData.txt, CaseFolding.txt, PropList.txt). Do not edit by
// hand: run the generator instead (see tools/unicode/README.md).

#include "text/unicode_tables.hpp"

namespace varek::text::ucd {{

namespace {{

// White_Space property.
{range_table("kWhiteSpace", white_space)}
// General categories L, M, N, P and S, plus U+0020 SPACE.
{range_table("kPrintable", printable)}
// Simple case folding: CaseFolding.txt statuses C and S.
{run_table("kSimpleFold", fold)}
// Simple uppercase mapping: UnicodeData.txt field 12.
{run_table("kSimpleUpper", upper)}
// Simple lowercase mapping: UnicodeData.txt field 13.
{run_table("kSimpleLower", lower)}
}}  // namespace

std::span<const codePointRange> whiteSpaceRanges() {{ return kWhiteSpace; }}
std::span<const codePointRange> printableRanges() {{ return kPrintable; }}
std::span<const caseRun> simpleFoldRuns() {{ return kSimpleFold; }}
std::span<const caseRun> simpleUpperRuns() {{ return kSimpleUpper; }}
std::span<const caseRun> simpleLowerRuns() {{ return kSimpleLower; }}

}}  // namespace varek::text::ucd
"""


def clang_formatted(text, output):
    """text as clang-format lays it out, so the file stays as generated when
    the whole tree is formatted; unchanged if clang-format is not installed."""
    clang_format = shutil.which("clang-format")
    if clang_format is None:
        print("warning: clang-format not found, run it on the output", file=sys.stderr)
        return text
    return subprocess.run([clang_format, f"--assume-filename={output.resolve()}"],
                          input=text, capture_output=True, text=True, check=True).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", type=pathlib.Path, default=UCD_DIR,
                        help=f"folder holding the UCD files (default {UCD_DIR})")
    parser.add_argument("--output", type=pathlib.Path, default=DEFAULT_OUTPUT,
                        help="file to write (default src/text/unicode_tables.cpp)")
    args = parser.parse_args()

    versions = {file_version(args.ucd / name) for name in ("CaseFolding.txt", "PropList.txt")}
    if len(versions) != 1:
        sys.exit(f"the UCD files disagree on their version: {sorted(versions)}")
    version = versions.pop()

    categories, upper, lower = read_unicode_data(args.ucd / "UnicodeData.txt")
    fold = read_simple_folding(args.ucd / "CaseFolding.txt")
    white_space = read_property_ranges(args.ucd / "PropList.txt", "White_Space")
    printable = {c for c, category in categories.items()
                 if category[0] in PRINTABLE_CATEGORY_CLASSES} | {0x20}

    tables = {}
    for name, mapping in (("fold", fold), ("upper", upper), ("lower", lower)):
        tables[name] = to_runs(mapping)
        check_runs(name, tables[name], mapping)

    text = render(version, to_ranges(white_space), to_ranges(printable),
                  tables["fold"], tables["upper"], tables["lower"])
    text = clang_formatted(text, args.output)
    args.output.write_text(text, encoding="utf-8")
    print(f"wrote {args.output} (Unicode {version}, {len(text)} bytes)")


if __name__ == "__main__":
    main()
