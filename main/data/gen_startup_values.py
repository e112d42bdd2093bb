#!/usr/bin/env python3
"""Writes the C++ table of the settings variables' start-up values from the
[start] section of settings_defaults.txt, so that a start sets them from
constant data instead of reading the text (the build runs it).

    gen_startup_values.py DATA_FILE OUT_CPP

It reads the section as settings_defaults.cpp does and refuses, naming the
line, what that reader refuses; numbers must be written plainly ("-12.50",
at most 8 decimals), as every one in the file is.
"""

import datetime
import re
import sys

KINDS = "CNDL"
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]{1,8})?")
DATE = re.compile(r"([0-9]{4})-([0-9]{2})-([0-9]{2})")
NAME = re.compile(r"[A-Z][A-Z0-9_]*")
INT64_MAX = 2**63 - 1


class DataError(Exception):
    pass


def tokens(line, no):
    """(text, quoted) pairs of a line: blanks separate, "..." is one token
    and "#" outside quotes ends the line."""
    out = []
    i = 0
    while i < len(line):
        c = line[i]
        if c in " \t\r":
            i += 1
        elif c == "#":
            break
        elif c == '"':
            end = line.find('"', i + 1)
            if end < 0:
                raise DataError(f"wiersz {no}: niezamknięty cudzysłów")
            out.append((line[i + 1:end], True))
            i = end + 1
        else:
            end = i
            while end < len(line) and line[end] not in ' \t\r#"':
                end += 1
            out.append((line[i:end], False))
            i = end
    return out


def value(kind, width, text, quoted, no):
    """The table row's fields after the name and the kind."""
    if kind == "C":
        if not quoted:
            raise DataError(f"wiersz {no}: tekst bez cudzysłowu: {text}")
        if width and len(text) > width:
            raise DataError(f"wiersz {no}: tekst dłuższy niż {width}")
        return dict(text=text + " " * (width - len(text)) if width else text)
    if quoted:
        raise DataError(f"wiersz {no}: wartość w cudzysłowie: {text}")
    if kind == "N":
        if not NUMBER.fullmatch(text):
            raise DataError(f"wiersz {no}: to nie liczba zapisana wprost: {text}")
        whole, _, decimals = text.partition(".")
        mantissa = int(whole + decimals)
        if abs(mantissa) > INT64_MAX:
            raise DataError(f"wiersz {no}: liczba za duża: {text}")
        return dict(mantissa=mantissa, scale=len(decimals))
    if kind == "D":
        if text == "-":
            return dict(date=0)
        m = DATE.fullmatch(text)
        try:
            datetime.date(int(m.group(1)), int(m.group(2)), int(m.group(3)))
        except (AttributeError, ValueError):
            raise DataError(f"wiersz {no}: to nie data: {text}") from None
        return dict(date=int(m.group(1) + m.group(2) + m.group(3)))
    if text not in ("true", "false"):
        raise DataError(f"wiersz {no}: to nie wartość logiczna: {text}")
    return dict(logical=text == "true")


def startup_values(data):
    """(name, kind, fields) of the [start] section, in the file's order."""
    rows = []
    names = set()
    in_start = False
    for no, line in enumerate(data.split("\n"), 1):
        toks = tokens(line, no)
        if not toks:
            continue
        first, quoted = toks[0]
        if not quoted and first.startswith("["):
            if in_start:
                break  # the years' sets follow
            if [t for t, _ in toks] != ["[start]"]:
                raise DataError(f"wiersz {no}: przed [start]: {first}")
            in_start = True
            continue
        if not in_start:
            raise DataError(f"wiersz {no}: wartość przed nagłówkiem")
        if len(toks) != 3 or toks[0][1] or toks[1][1]:
            raise DataError(f"wiersz {no}: oczekiwano: NAZWA TYP WARTOŚĆ")
        name, kind = toks[0][0], toks[1][0]
        if not NAME.fullmatch(name):
            raise DataError(f"wiersz {no}: zła nazwa: {name}")
        if name in names:
            raise DataError(f"wiersz {no}: powtórzona nazwa: {name}")
        if not kind or kind[0] not in KINDS or (len(kind) > 1 and (kind[0] != "C" or not kind[1:].isdigit())):
            raise DataError(f"wiersz {no}: nieznany typ: {kind}")
        width = int(kind[1:]) if len(kind) > 1 else 0
        if width > 10000:
            raise DataError(f"wiersz {no}: nieznany typ: {kind}")
        names.add(name)
        rows.append((name, kind[0], value(kind[0], width, toks[2][0], toks[2][1], no)))
    if not in_start:
        raise DataError("brak [start]")
    return rows


def literal(text):
    """A C++ string literal of the text's UTF-8 bytes."""
    out = []
    for b in text.encode("utf-8"):
        if b >= 0x80 or b < 0x20 or b in (ord('"'), ord("\\"), ord("?")):
            out.append(f"\\{b:03o}")
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def cpp(rows, source_name):
    lines = [
        f"// generated from {source_name} by gen_startup_values.py, do not edit",
        '#include "data/settings_startup_values.h"',
        "",
        "namespace tvx::data {",
        "namespace {",
        "",
        "constexpr StartupValue kValues[] = {",
    ]
    for name, kind, f in rows:
        lines.append(
            f'    {{"{name}", \'{kind}\', {literal(f.get("text", ""))}, {f.get("mantissa", 0)}, {f.get("scale", 0)}, '
            f'{f.get("date", 0)}, {"true" if f.get("logical") else "false"}}},')
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const StartupValue> startup_values() { return kValues; }",
        "",
        "}  // namespace tvx::data",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.exit("użycie: gen_startup_values.py PLIK_DANYCH PLIK_CPP")
    with open(argv[1], encoding="utf-8") as f:
        data = f.read()
    try:
        rows = startup_values(data)
    except DataError as e:
        sys.exit(f"{argv[1]}: {e}")
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(cpp(rows, argv[1].replace("\\", "/").rsplit("/", 1)[-1]))


if __name__ == "__main__":
    main(sys.argv)
