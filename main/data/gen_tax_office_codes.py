#!/usr/bin/env python3
"""Generates the table of tax-office codes from the official code list.

    gen_tax_office_codes.py --write [--xsd FILE]   regenerate the checked-in table
    gen_tax_office_codes.py --check [--xsd FILE]   fail when the checked-in table is
                                                  not what the list gives, or does
                                                  not hold the offices it must

The list is the enumeration of the simple type TKodUS in the official schema
KodyUrzedowSkarbowych_v7-0E.xsd: a four-digit code (two digits of the
province, two of the office) with the office's name.  Whether or not the
schema is at hand, the table must hold 400 offices with the per-province
counts below and the 20 offices of whole provinces (codes ending in 71, 72
or 73); without the schema only the checked-in table is checked.
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "tax_office_codes_table.cpp")
XSD = os.path.join(HERE, "..", "..", "onlinelib", "xsd", "crd.gov.pl", "xml", "schematy",
                   "dziedzinowe", "mf", "2021", "06", "08", "eD", "DefinicjeTypy",
                   "KodyUrzedowSkarbowych_v7-0E.xsd")
XS = "{http://www.w3.org/2001/XMLSchema}"

TOTAL = 400
PER_PROVINCE = {
    "02": 34, "04": 23, "06": 22, "08": 14, "10": 29, "12": 28, "14": 51, "16": 13,
    "18": 23, "20": 15, "22": 21, "24": 37, "26": 15, "28": 16, "30": 39, "32": 20,
}
PROVINCE_OFFICES = [
    "0271", "0471", "0671", "0871", "1071", "1271", "1471", "1472", "1473", "1671",
    "1871", "2071", "2271", "2471", "2472", "2671", "2871", "3071", "3072", "3271",
]


class CodeError(Exception):
    pass


def read_schema(path):
    root = ET.parse(path).getroot()
    for simple in root.iter(XS + "simpleType"):
        if simple.get("name") != "TKodUS":
            continue
        rows = []
        for e in simple.iter(XS + "enumeration"):
            doc = e.find(f"{XS}annotation/{XS}documentation")
            name = " ".join((doc.text or "").split()) if doc is not None else ""
            rows.append((e.get("value"), name))
        return rows
    raise CodeError(f"{path}: no simple type TKodUS")


ROW = re.compile(r'^    \{"(\d{4})", "((?:[^"\\]|\\.)*)"\},$')


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line.rstrip("\n"))
            if m:
                rows.append((m.group(1), m.group(2)))
    return rows


def check(rows, where):
    codes = [c for c, _ in rows]
    if len(rows) != TOTAL:
        raise CodeError(f"{where}: {len(rows)} offices, {TOTAL} expected")
    if codes != sorted(codes) or len(set(codes)) != len(codes):
        raise CodeError(f"{where}: the codes are not unique and ascending")
    for code, name in rows:
        if not re.fullmatch(r"\d{4}", code) or not name or name != name.upper():
            raise CodeError(f"{where}: bad row {code} {name!r}")
    counts = {}
    for c in codes:
        counts[c[:2]] = counts.get(c[:2], 0) + 1
    if counts != PER_PROVINCE:
        diff = {p: (counts.get(p, 0), n) for p, n in PER_PROVINCE.items() if counts.get(p, 0) != n}
        extra = sorted(set(counts) - set(PER_PROVINCE))
        raise CodeError(f"{where}: province counts differ (found, expected): {diff} {extra}")
    province = [c for c in codes if c[2:] in ("71", "72", "73")]
    if province != PROVINCE_OFFICES:
        raise CodeError(f"{where}: the offices of whole provinces are {province}")


def render(rows):
    out = [
        "// generated from KodyUrzedowSkarbowych_v7-0E.xsd by gen_tax_office_codes.py, do not edit",
        '#include "data/tax_office_codes.h"',
        "",
        "namespace tvx::data {",
        "",
        "namespace {",
        "",
        "constexpr TaxOfficeCode kCodes[] = {",
    ]
    for code, name in rows:
        escaped = name.replace("\\", "\\\\").replace('"', '\\"')
        out.append(f'    {{"{code}", "{escaped}"}},')
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const TaxOfficeCode> tax_office_codes() { return kCodes; }",
        "",
        "}  // namespace tvx::data",
        "",
    ]
    return "\n".join(out)


def run(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", action="store_true")
    mode.add_argument("--check", action="store_true")
    ap.add_argument("--xsd", default=XSD, help="the official schema")
    ap.add_argument("--stamp", help="file touched after a successful check")
    args = ap.parse_args(argv)
    try:
        have_schema = os.path.exists(args.xsd)
        if have_schema:
            rows = read_schema(args.xsd)
            check(rows, os.path.basename(args.xsd))
            fresh = render(rows)
        elif args.write:
            raise CodeError(f"{args.xsd}: missing")
        if args.write:
            with open(OUT, "w", encoding="utf-8") as f:
                f.write(fresh)
        else:
            check(read_table(OUT), os.path.basename(OUT))
            if have_schema:
                with open(OUT, encoding="utf-8") as f:
                    if f.read() != fresh:
                        raise CodeError(f"{os.path.basename(OUT)} is stale; run: "
                                        "python3 main/data/gen_tax_office_codes.py --write")
    except (CodeError, ET.ParseError, OSError) as e:
        print(f"gen_tax_office_codes: {e}", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
