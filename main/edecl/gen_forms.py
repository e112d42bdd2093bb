#!/usr/bin/env python3
"""Turns forms.txt (the e-declaration forms' facts and box rules) into forms_generated.cpp.

    gen_forms.py --write              regenerate the checked-in file
    gen_forms.py --check [--out DIR]  fail when the checked-in file is not what
                                      forms.txt gives (the build runs this)
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "forms.txt")
OUT = "forms_generated.cpp"

KEYS = ["code", "system", "tax", "liability", "schema", "variant", "purpose", "header", "namespace", "etd", "dto",
        "etd-each", "subject", "role", "role2", "instruction", "attachment", "xsd"]
REQUIRED = ["code", "system", "schema", "variant", "namespace", "xsd"]
FORMATS = {"TKWOTA2", "TKWOTA2NIEUJEMNA", "TKWOTAC", "TKWOTACNIEUJEMNA", "TNATURALNY", "TPROCENTOWY", "TEXT", "DATE",
           "-"}
WHENS = {"always": "Always", "nonzero": "NonZero", "notblank": "NotBlank", "marked": "Marked"}
HEADER_TOKENS = {"WARIANT", "CEL", "ROK", "MIESIAC", "KWARTAL", "DATAWYP", "OKRES", "URZAD"}
SUBJECTS = {"payer", "etd", "dto", "ift"}
NAME = r"[A-Za-z_][A-Za-z0-9_]*"


class DataError(Exception):
    pass


def run(text):
    """P_10-P_15 or Z1A01-Z1A06: the names of the run; one name alone."""
    stem = r"((?:[A-Za-z_0-9]*[A-Za-z_])?)"
    m = re.fullmatch(stem + r"(\d+)-" + stem + r"(\d+)", text)
    if not m:
        return [text]
    p1, n1, p2, n2 = m.group(1), m.group(2), m.group(3), m.group(4)
    if p1 != p2:
        raise DataError("a run of names with two stems: " + text)
    a, b = int(n1), int(n2)
    if b < a:
        raise DataError("a run backwards: " + text)
    width = len(n1) if len(n1) == len(n2) and n1.startswith("0") else 0
    return ["%s%0*d" % (p1, width, n) for n in range(a, b + 1)]


def parse_condition(text):
    text = text.strip()
    if re.fullmatch(NAME, text):
        return (text, "True", "")
    if text.startswith("!") and re.fullmatch(NAME, text[1:]):
        return (text[1:], "False", "")
    m = re.fullmatch(r"(%s) in (\S+)" % NAME, text)
    if m:
        return (m.group(1), "In", m.group(2))
    m = re.fullmatch(r"(%s)(!=|=)(\S*)" % NAME, text)
    if m:
        return (m.group(1), "NotEqual" if m.group(2) == "!=" else "Equal", m.group(3))
    raise DataError("a condition not understood: " + text)


def parse_box(line):
    body, _, cond = line.partition(" if ")
    m = re.fullmatch(r'(\S+) ("[^"]*"|\S+) (\S+) (\S+)', body.strip())
    if not m:
        raise DataError("a box line not understood: " + line)
    boxes, value, fmt, when = m.groups()
    if fmt not in FORMATS:
        raise DataError("an unknown format: " + fmt)
    if when not in WHENS:
        raise DataError("an unknown rule: " + when)
    conditions = [parse_condition(c) for c in cond.split("&")] if cond else []
    names = run(boxes)
    for n in names:
        if not re.fullmatch(r"P_\d+[A-Z]?", n):
            raise DataError("not a box: " + n)
    out = []
    if value.startswith('"'):
        if fmt != "-":
            raise DataError("a literal takes the format -: " + line)
        for n in names:
            out.append((n, "Literal", value[1:-1], "", 0))
    elif re.fullmatch(r"%s\[\d+-\d+\]" % NAME, value):
        lst, a, b = re.fullmatch(r"(%s)\[(\d+)-(\d+)\]" % NAME, value).groups()
        idx = list(range(int(a), int(b) + 1))
        if len(idx) != len(names):
            raise DataError("boxes and list elements differ in number: " + line)
        for n, i in zip(names, idx):
            out.append((n, "Element", lst, "", i))
    elif re.fullmatch(r"%s[+-]%s" % (NAME, NAME), value) and len(names) == 1:
        a, op, b = re.fullmatch(r"(%s)([+-])(%s)" % (NAME, NAME), value).groups()
        out.append((names[0], "Sum" if op == "+" else "Difference", a, b, 0))
    else:
        values = run(value)
        if len(values) != len(names):
            raise DataError("boxes and values differ in number: " + line)
        for n, v in zip(names, values):
            if not re.fullmatch(NAME, v):
                raise DataError("not a name: " + v)
            out.append((n, "Name", v, "", 0))
    if fmt == "-" and not value.startswith('"') and when != "marked":
        raise DataError("a value needs its format: " + line)
    return [(b, k, a, bb, i, "LITERAL" if fmt == "-" else fmt, WHENS[when], conditions) for b, k, a, bb, i in out]


def parse(text):
    forms = []
    current = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        try:
            if line.startswith("form "):
                current = {"writer": line.split()[1], "boxes": [], "texts": []}
                if not re.fullmatch(r"EDEK_[A-Z0-9_]+", current["writer"]):
                    raise DataError("not a writer's name: " + current["writer"])
                if any(f["writer"] == current["writer"] for f in forms):
                    raise DataError("a form twice: " + current["writer"])
                forms.append(current)
                continue
            if current is None or not line.startswith("  "):
                raise DataError("a line outside a form")
            key, _, value = line.strip().partition(" ")
            if key == "box":
                current["boxes"].extend(parse_box(value))
            elif key == "text":
                name, _, t = value.partition(" ")
                current["texts"].append((name, t))
            elif key in KEYS:
                if key in current:
                    raise DataError("a fact twice: " + key)
                current[key] = "" if value == "-" else value
            else:
                raise DataError("an unknown fact: " + key)
        except DataError as e:
            raise DataError("forms.txt:%d: %s" % (number, e))
    for f in forms:
        for k in REQUIRED:
            if k not in f:
                raise DataError("%s: no %s" % (f["writer"], k))
        if not f["variant"].isdigit():
            raise DataError("%s: a variant is a number" % f["writer"])
        for t in f.get("header", "").split():
            if t not in HEADER_TOKENS:
                raise DataError("%s: an unknown header element %s" % (f["writer"], t))
        if f.get("subject", "") and f["subject"] not in SUBJECTS:
            raise DataError("%s: an unknown subject %s" % (f["writer"], f["subject"]))
        if f.get("attachment") and not any(g["writer"] == f["attachment"] for g in forms):
            raise DataError("%s: no form %s for the attachment" % (f["writer"], f["attachment"]))
        if f["xsd"] and not f["namespace"]:
            raise DataError("%s: a schema without its namespace" % f["writer"])
    return forms


def c(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit(forms):
    out = ["// generated from forms.txt by gen_forms.py, do not edit",
           '#include "edecl/forms.h"', "", "namespace tvx::edecl::forms {", "", "namespace {", ""]
    for fi, f in enumerate(forms):
        for bi, b in enumerate(f["boxes"]):
            if b[7]:
                rows = ", ".join("{%s, Op::%s, %s}" % (c(n), op, c(t)) for n, op, t in b[7])
                out.append("constexpr Condition kC%d_%d[] = {%s};" % (fi, bi, rows))
        if f["boxes"]:
            out.append("constexpr Box kB%d[] = {" % fi)
            for bi, (box, kind, a, bb, idx, fmt, when, conds) in enumerate(f["boxes"]):
                cref = "kC%d_%d, %d" % (fi, bi, len(conds)) if conds else "nullptr, 0"
                out.append("    {%s, Kind::%s, %s, %s, %d, Format::%s, When::%s, %s}," %
                           (c(box), kind, c(a), c(bb), idx, fmt, when, cref))
            out.append("};")
        if f["texts"]:
            out.append("constexpr Text kT%d[] = {%s};" % (fi, ", ".join("{%s, %s}" % (c(n), c(t)) for n, t in f["texts"])))
    out += ["", "constexpr Form kForms[] = {"]
    for fi, f in enumerate(forms):
        g = lambda k: c(f.get(k, ""))
        boxes = "kB%d, %d" % (fi, len(f["boxes"])) if f["boxes"] else "nullptr, 0"
        texts = "kT%d, %d" % (fi, len(f["texts"])) if f["texts"] else "nullptr, 0"
        out.append("    {%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s}," %
                   (c(f["writer"]), g("code"), g("system"), g("tax"), g("liability"), g("schema"), f["variant"],
                    g("purpose"), g("header"), g("namespace"), g("etd"), g("dto"), g("etd-each"), g("subject"),
                    g("role"), g("role2"), g("instruction"), g("attachment"), g("xsd"), boxes, texts))
    out += ["};", "", "}  // namespace", "", "std::span<const Form> all() { return kForms; }", "",
            "}  // namespace tvx::edecl::forms", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", action="store_true")
    mode.add_argument("--check", action="store_true")
    ap.add_argument("--out", help="folder for the fresh output (with --check)")
    ap.add_argument("--stamp", help="file touched after a successful check")
    args = ap.parse_args()
    try:
        with open(DATA, encoding="utf-8") as f:
            text = emit(parse(f.read()))
    except DataError as e:
        print(e, file=sys.stderr)
        return 1
    target = os.path.join(HERE, OUT)
    if args.write:
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        with open(os.path.join(args.out, OUT), "w", encoding="utf-8") as f:
            f.write(text)
    with open(target, encoding="utf-8") as f:
        if f.read() != text:
            print("main/edecl/%s is not what forms.txt gives; run: python3 main/edecl/gen_forms.py --write" % OUT,
                  file=sys.stderr)
            return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
