#!/usr/bin/env python3
"""Makes the payer's forms (PIT-4R, PIT-8AR, PIT-11) and the PIT-4R and
PIT-8AR mappers' table from payer_forms.txt.

Usage: gen_payer_forms.py SOURCE_DIR XSD_DIR [--check]
Writes main/declprint/payer_forms_table.cpp and the forms frf/<file>.frf; with --check writes nothing and fails when a checked-in
file differs from what it would write.

Captions are the official schema's documentation (onlinelib/xsd) of the
current edition; a box of an older edition takes the caption of the current
box that holds the same value, and a box no schema describes shows its
number alone.
"""
import os
import re
import shlex
import sys
from xml.sax.saxutils import escape, quoteattr

ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"]
PAGE_W = 180.0
PAGE_H = 262.0
CELL_W = PAGE_W / 12
CELL_H = 9.0
CAPTION_H = 4.5


def read_forms(path):
    forms, defines, cur, define = [], {}, None, None
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith("#") else ""
        if not line:
            continue
        words = shlex.split(line)
        if words[0] == "define":
            define = words[1]
            defines[define] = []
            continue
        if words[0] == "end":
            define = None
            continue
        if define:
            defines[define].append(words)
            continue
        if words[0] == "form":
            cur = {"code": words[1], "mapper": words[2], "file": words[3], "title": words[4], "header": words[5],
                   "schema": words[6] if len(words) > 6 else None, "steps": []}
            forms.append(cur)
        else:
            cur["steps"].append(words)
    for f in forms:
        steps = []
        for w in f["steps"]:
            steps.extend(defines[w[0][1:]] if w[0].startswith("@") else [w])
        f["steps"] = steps
    return forms


def schema_docs(xsd, schema):
    if not schema:
        return {}
    folder = os.path.join(xsd, schema)
    docs = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xsd"):
            continue
        text = open(os.path.join(folder, name), encoding="utf-8").read()
        for m in re.finditer(r'<xsd:element name="([A-Za-z_0-9]+)"[^>]*>\s*<xsd:annotation>\s*'
                             r'<xsd:documentation>(.*?)</xsd:documentation>', text, re.S):
            docs.setdefault(m.group(1), " ".join(m.group(2).split()))
    return docs


class Box:
    """One printed box: its key, number text, kind (num, check, text) and caption."""

    def __init__(self, key, kind, decimals=0, month=None, value=None):
        self.key, self.kind, self.decimals, self.month, self.value = key, kind, decimals, month, value
        self.caption = ""


def boxes_of(form):
    """The sections of a form: (title key range, boxes) in box order."""
    sections = []
    decimals = {}
    for w in form["steps"]:
        if w[0] == "decimals":
            for i in range(int(w[2])):
                decimals[int(w[1]) + i] = int(w[3])
    for w in form["steps"]:
        k = w[0]
        if k == "row":
            row, first, month, count = w[1], int(w[2]), int(w[3]), int(w[4])
            sections.append([Box("P_%d" % (first + i), "num", decimals.get(first + i, 0), month + i, ("row", row, month + i))
                             for i in range(count)])
        elif k in ("zero", "show"):
            first, count = int(w[1]), int(w[2])
            for start in range(0, count, 12):
                sections.append([Box("P_%d" % (first + i), "num", decimals.get(first + i, 0), i % 12 + 1 if k == "zero" else None,
                                     ("zero",) if k == "zero" else None) for i in range(start, min(count, start + 12))])
        elif k in ("off", "marks"):
            first, count = int(w[1]), int(w[2])
            sections.append([Box("P_%d" % (first + i), "check", 0, i + 1, ("mark", i + 1) if k == "marks" else None)
                             for i in range(count)])
        elif k == "pair":
            sections.append([Box("P_%s_1" % w[1], "check"), Box("P_%s_2" % w[1], "check")])
        elif k in ("blank", "showtext"):
            sections.append([Box("P_" + w[1], "text")])
        elif k in ("text", "amount", "check"):
            keys = []
            for part in w[1:]:
                if re.match(r"^\d+-\d+$", part):
                    a, b = part.split("-")
                    keys.extend(str(n) for n in range(int(a), int(b) + 1))
                else:
                    keys.append(part)
            kind = "num" if k == "amount" else k
            for start in range(0, len(keys), 6):
                sections.append([Box("P_" + key, kind, 2 if k == "amount" else 0) for key in keys[start:start + 6]])
    return sections


def header_boxes(kind):
    if kind == "free":
        return []
    if kind == "h13":
        return [[Box("P_1", "text"), Box("P_2", "text")], [Box("P_4", "text"), Box("P_5", "text")],
                [Box("P_6_1", "check"), Box("P_6_2", "check"), Box("P_7_1", "check"), Box("P_7_2", "check"),
                 Box("P_8_1", "check"), Box("P_8_2", "check")], [Box("P_9", "text")]]
    if kind == "h8":
        return [[Box("P_1", "text"), Box("P_2", "text")], [Box("P_4", "text"), Box("P_5", "text")],
                [Box("P_6_1", "check"), Box("P_6_2", "check"), Box("P_7_1", "check"), Box("P_7_2", "check")],
                [Box("P_8", "text")]]
    return [[Box("P_1", "text"), Box("P_2", "text")], [Box("P_4", "text"), Box("P_5", "text")],
            [Box("P_6_1", "check"), Box("P_6_2", "check"), Box("P_7_1", "check"), Box("P_7_2", "check")],
            [Box("P_8", "text")], [Box("P_8_N", "text"), Box("P_8_R", "text")],
            [Box("P_9_N", "text"), Box("P_9_I", "text"), Box("P_9_D", "text")]]


HEADER_ELEMENTS = {"P_1": "NIP"}


def number_of(key):
    parts = key.split("_")
    return parts[1] + ("." + parts[2] if len(parts) > 2 and parts[2].isdigit() else "")


def caption_captions(forms, docs_by_form):
    """Sets each box's caption: its own documentation, else that of the
    current edition's box with the same value, else none."""
    by_value = {}
    for f in forms:
        docs = docs_by_form[f["code"]]
        if not docs:
            continue
        for section in boxes_of(f):
            for b in section:
                if b.value and b.key in docs:
                    by_value.setdefault((f["code"].split("-")[0],) + b.value, docs[b.key])
    for f in forms:
        docs = docs_by_form[f["code"]]
        family = f["code"].split("-")[0]
        f["sections"] = header_boxes(f["header"]) + boxes_of(f)
        for section in f["sections"]:
            for b in section:
                base = "_".join(b.key.split("_")[:2])
                if b.key in docs:
                    b.caption = docs[b.key]
                elif b.key.endswith("_1") and base in docs:
                    b.caption = docs[base]
                elif b.key in HEADER_ELEMENTS and HEADER_ELEMENTS[b.key] in docs:
                    b.caption = docs[HEADER_ELEMENTS[b.key]]
                elif b.value and (family,) + b.value in by_value:
                    b.caption = by_value[(family,) + b.value]


def section_title(section):
    """A grid's common caption: the first box's, its month part taken off."""
    c = section[0].caption
    title = re.sub(r"\s*za (m-c )?[IVX]+\b.*$", "", c).strip() if section[0].month else c
    return title


def frf(form):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<!-- generated by main/declprint/gen_payer_forms.py from payer_forms.txt, do not edit -->",
           '<report name=%s font="DejaVu Sans Condensed" size="7" double-pass="true">' % quoteattr(form["file"])]
    pages, objects, y = [], [], 0.0

    def new_page():
        nonlocal objects, y
        if objects:
            pages.append((y, objects))
        objects, y = [], 0.0

    def text(x, yy, w, h, body=None, **attrs):
        a = " ".join('%s=%s' % (k.replace("_", "-"), quoteattr(str(v))) for k, v in attrs.items())
        a = ('x="%.2f" y="%.2f" w="%.2f" h="%.2f" ' % (x, yy, w, h)) + a
        objects.append("<text %s/>" % a if body is None else "<text %s>%s</text>" % (a, escape(body)))

    def cell(b, x, yy, w):
        label = number_of(b.key) + ("  " + ROMAN[b.month - 1] if b.month else "")
        fmt = {"num": "num:%d" % b.decimals, "check": "check", "text": "text"}[b.kind]
        align = {"num": "right", "check": "center", "text": "left"}[b.kind]
        text(x, yy, w, CELL_H, name=b.key, value=b.key, format=fmt, align=align, valign="bottom", fit="shrink", size="8",
             border="all", border_width="0.2")
        text(x + 0.6, yy + 0.3, w - 1.2, 3, label, size="5", fit="shrink")

    text(0, 0, PAGE_W, 8, form["title"], size="14", bold="true", align="center")
    y = 10.0
    for section in form["sections"]:
        grid = len(section) > 1 and section[0].month is not None
        title = section_title(section) if grid else ""
        lines = 1 if not grid else (len(section) + 11) // 12
        need = (CAPTION_H if grid else 0) + lines * CELL_H + 1.5
        if y + need > PAGE_H:
            new_page()
        if grid:
            if not title:
                title = "Poz. %s - %s" % (number_of(section[0].key), number_of(section[-1].key))
            text(0, y, PAGE_W, CAPTION_H, title, size="6", bold="true", fit="shrink", fill="0.9")
            y += CAPTION_H
        if grid:
            for b in section:
                cell(b, (b.month - 1) * CELL_W, y, CELL_W)
            y += CELL_H
        else:
            w = PAGE_W / len(section)
            for i, b in enumerate(section):
                cell(b, i * w, y, w)
                if b.caption:
                    text(i * w + 8, y + 0.3, w - 9, 3, b.caption, size="5", fit="shrink")
            y += CELL_H
        y += 1.5
    new_page()
    for height, objs in pages:
        out.append('  <page size="A4" orientation="portrait" margins="15 15 15 15">')
        out.append('    <report-header height="%.2f">' % height)
        out.extend("      " + o for o in objs)
        out.append("    </report-header>")
        out.append("  </page>")
    out.append("</report>")
    return "\n".join(out) + "\n"


KINDS = {"row": "Row", "zero": "Zero", "off": "Off", "marks": "Marks", "pair": "Pair", "blank": "Blank"}
HEADERS = {"h13": "H13", "h8": "H8", "h6": "None"}


def table(forms):
    out = ["// generated by main/declprint/gen_payer_forms.py from payer_forms.txt, do not edit",
           '#include "declprint/payer_forms.h"', "", "namespace tvx::declprint {", "", "namespace {", ""]
    for f in forms:
        steps = []
        for w in f["steps"]:
            k = w[0]
            if k not in KINDS:
                continue
            if k == "row":
                steps.append('{StepKind::Row, "%s", %s, %s, %s, "", ""}' % (w[1], w[2], w[3], w[4]))
            elif k == "pair":
                steps.append('{StepKind::Pair, "", %s, 0, 0, "%s", "%s"}' % (w[1], w[2], w[3]))
            elif k == "blank":
                steps.append('{StepKind::Blank, "", %s, 0, 1, "", ""}' % w[1])
            else:
                steps.append('{StepKind::%s, "", %s, 1, %s, "", ""}' % (KINDS[k], w[1], w[2]))
        name = "k" + f["code"].replace("-", "_")
        if f["header"] == "free":
            f["array"] = False
            continue
        if steps:
            out.append("constexpr FormStep %s[] = {" % name)
            out.extend("    %s," % s for s in steps)
            out.append("};")
        f["array"] = name if steps else None
    out += ["", "constexpr PayerForm kForms[] = {"]
    for f in forms:
        if f["array"] is False:
            continue
        span = "std::span<const FormStep>(%s)" % f["array"] if f["array"] else "{}"
        out.append('    {"%s", "%s", FormHeader::%s, %s},' % (f["code"], f["mapper"], HEADERS[f["header"]], span))
    out += ["};", "", "}  // namespace", "", "std::span<const PayerForm> payer_forms() { return kForms; }", "",
            "}  // namespace tvx::declprint", ""]
    return "\n".join(out)


def main():
    source, xsd = sys.argv[1], sys.argv[2]
    check = "--check" in sys.argv
    forms = read_forms(os.path.join(source, "main", "declprint", "payer_forms.txt"))
    docs = {f["code"]: schema_docs(xsd, f["schema"]) for f in forms}
    caption_captions(forms, docs)
    files = {os.path.join(source, "main", "declprint", "payer_forms_table.cpp"): table(forms)}
    for f in forms:
        files[os.path.join(source, "frf", f["file"] + ".frf")] = frf(f)
    return write_files(files, check, "gen_payer_forms.py")


def write_files(files, check, script):
    """Writes each changed file whole (temporary name, then rename); with
    `check` writes nothing and fails naming the files that are out of date."""
    stale = []
    for path, content in files.items():
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != content:
            stale.append(path)
            if not check:
                tmp = path + ".tmp"
                with open(tmp, "w", encoding="utf-8") as fh:
                    fh.write(content)
                os.replace(tmp, path)
    if check and stale:
        print("out of date (run main/declprint/%s): %s" % (script, ", ".join(stale)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
