#!/usr/bin/env python3
"""Makes the VAT return forms (VAT-7, VAT-7K, VAT-7D, VAT-8, VAT-9M, the VAT
information printout) and their mappers' table from vat_forms.txt.

Usage: gen_vat_forms.py SOURCE_DIR XSD_DIR [--check]
Writes main/declprint/vat_forms_table.cpp and the forms frf/<file>.frf; with
--check writes nothing and fails when a checked-in file differs from what it
would write.

Captions are the documentation of the JPK_V7M (2) box that the return's
SAF-T declaration fills from the same value (onlinelib/xsd); a box no
such box describes shows its number alone.  The forms are laid out by the
payer's forms' generator.
"""
import os
import shlex
import sys
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_payer_forms as payer  # noqa: E402

# The JPK_V7 (2) declaration box each working value fills.
JPK_BOX = {
    "P64": "P_10", "P64EXP": "P_11", "P64EXPUE": "P_12", "P67": "P_13", "P67ART129": "P_14", "P61+P61A": "P_15",
    "P62+P62A": "P_16", "P69": "P_17", "P70": "P_18", "P71": "P_19", "P72": "P_20", "P65UE": "P_21", "P65": "P_22",
    "P65DEKUE": "P_23", "P65VDEKUE": "P_24", "P65DEKIT": "P_25", "P65VDEKIT": "P_26", "P65DEKUS": "P_27",
    "P65VDEKUS": "P_28", "P65DEKUSU": "P_29", "P65VDEKUSU": "P_30", "SEK_CV7NET": "P_31", "P65DEKWE": "P_31",
    "P65VDEKWE": "P_32", "PP12": "P_33", "ART111U6": "P_34", "ZNOWYTRAN": "P_35", "ZKOL39": "P_36", "P75": "P_37",
    "P76": "P_38", "PP8": "P_39", "P45DEK": "P_40", "P46DEK": "P_41", "P49DEK": "P_42", "P50DEK": "P_43",
    "ZKOREKST": "P_44", "ZKOREKPOZ": "P_45", "ART89B1": "P_46", "ART89B4": "P_47", "P79": "P_48", "P98A": "P_49",
    "PP13": "P_50", "P98B": "P_51", "P99A": "P_52", "P99": "P_53", "P99C": "P_54", "P99D": "P_62",
    "atleast0:P99D": "P_62", "flag:ZF2": "P_63", "flag:ZF3": "P_64", "flag:ZF4": "P_65", "flag:ZF5": "P_66",
}
HEADER_JPK = {"P_1": "NIP", "P_9": "PelnaNazwa"}
SIGNER = [("P_PODPIS_IMIE", "ZDEKLIMIE"), ("P_PODPIS_NAZWISKO", "ZDEKLNAZWI"), ("P_PODPIS_TEL", "ZDEKLTEL"),
          ("P_PODPIS_DATA", "")]

# The information screen's two halves: a caption and the keys of its net and
# tax (None where the line has none).
INFO_LEFT = [
    (" kraj         ZW", "P_10", None), (" poza kraj    NP", "P_11", None), ("    w tym art.100", "P_12", None),
    (" kraj          0%", "P_13", None), ("    w tym art.129", "P_14", None), (" kraj          5%", "P_15", "P_16"),
    (" kraj          8%", "P_17", "P_18"), (" kraj         23%", "P_19", "P_20"), (" WDT (UE)      0%", "P_21", None),
    (" eksport       0%", "P_22", None), (" WNT (UE)", "P_23", "P_24"), (" Import towarow", "P_25", "P_26"),
    (" Import uslug", "P_27", "P_28"), (" Import u.art.28b", "P_29", "P_30"), (" Podatnikiem naby.", "P_34", "P_35"),
    (" Podat.nab.dostawa", "P_31", None), (" od spisu z natury", None, "P_36"), (" zapl.za sr.transp", None, "P_38"),
    (" RAZEM NALEZNY", "P_40", "P_41"),
]
INFO_RIGHT = [
    ("Nadwyzka z poprzedniej dekl.", None, "P_42"), ("ZAKUPY  Sr.Trwale", "P_43", "P_44"),
    ("        Pozostale", "P_45", "P_46"), ("KOREK-  Sr.trwale", None, "P_47"), ("TY      Pozostale", None, "P_48"),
    ("RAZEM NALICZONY", None, "P_51"), ("Do odlicz.za kasy", None, "P_52"), ("Zaniechanie poboru", None, "P_53"),
    ("DO WPLATY DO US", None, "P_54"), ("Zwrot za kasy", None, "P_55"), ("Nadwyzka(Na rach)", "P_56", "P_57"),
    ("25/60/180", "P_58", "P_59"), ("", None, "P_60"), ("Do przeniesienia", None, "P_61"),
]


def read_forms(path):
    forms, defines, cur, define = [], {}, None, None
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = shlex.split(line)
        if words[0] == "define":
            define = words[1]
            defines[define] = []
        elif words[0] == "end":
            define = None
        elif define:
            defines[define].append(words)
        elif words[0] == "form":
            cur = {"code": words[1], "mapper": words[2], "file": words[3], "title": words[4], "amounts": words[5],
                   "layout": words[6] if len(words) > 6 else "", "lines": []}
            forms.append(cur)
        else:
            cur["lines"].append(words)

    def expand(lines):
        out = []
        for w in lines:
            out.extend(expand(defines[w[0][1:]]) if w[0].startswith("@") else [w])
        return out

    for f in forms:
        f["lines"] = expand(f["lines"])
    return forms


class Item:
    """One key of a form: the step the mapper takes and the box it prints in."""

    def __init__(self, kind, key, a="", b="", caption_of=None):
        self.kind, self.key, self.a, self.b, self.caption_of = kind, key, a, b, caption_of


def items_of(form):
    """The form's keys line by line, in box order."""
    lines = [[Item("Header", k) for k in ("P_1", "P_2")], [Item("Header", k) for k in ("P_4", "P_5", "P_6")],
             [Item("Header", k) for k in ("P_7_1", "P_7_2", "P_8_1", "P_8_2")], [Item("Header", "P_9")]]
    for w in form["lines"]:
        if w[0] == "signer":
            lines.append([Item("Signer", k, v) for k, v in SIGNER])
            continue
        n, line = int(w[1]), []
        for token in w[2:]:
            key = "P_%d" % n
            if token == "0":
                line.append(Item("Zero", key))
            elif token == "off":
                line.append(Item("Off", key))
            elif token.startswith("zeropairs:"):
                for _ in range(int(token.split(":")[1])):
                    line += [Item("Zero", "P_%d_1" % n), Item("Zero", "P_%d_2" % n)]
                    n += 1
                continue
            elif token.startswith("choice:"):
                line += [Item("Choice", key + "_1", token[7:]), Item("Choice", key + "_2", token[7:])]
            elif token.startswith("record:"):
                line.append(Item("Record", key, caption_of=token[7:] or None))
            elif ":" in token:
                kind, name = token.split(":", 1)
                kinds = {"flag": "Flag", "positive": "Positive", "logical": "Logical", "atleast0": "AtLeastZero",
                         "text": "Text", "trim": "Trim"}
                line.append(Item(kinds[kind], key, name, caption_of=JPK_BOX.get(token)))
            else:
                a, _, b = token.partition("+")
                line.append(Item("Amount", key, a, b, caption_of=JPK_BOX.get(token)))
            n += 1
        lines.append(line)
    return lines


def box_kind(item):
    if item.kind in ("Flag", "Off", "Positive", "Logical", "Choice") or (item.kind == "Zero" and item.key.count("_") == 2):
        return "check"
    if item.kind in ("Text", "Trim", "Signer") or (item.kind == "Header" and item.key not in ("P_7_1", "P_7_2", "P_8_1", "P_8_2")):
        return "text"
    if item.kind == "Header":
        return "check"
    return "num"


def sections_of(form, docs):
    sections = []
    for line in items_of(form):
        boxes = []
        for it in line:
            b = payer.Box(it.key, box_kind(it))
            element = it.caption_of or HEADER_JPK.get(it.key)
            b.caption = docs.get(element, "") if element else ""
            boxes.append(b)
        # The payer's layout draws a line of up to six boxes; the VAT lines
        # hold four, the header's check pairs four.
        for start in range(0, len(boxes), 4 if len(boxes) <= 8 else 6):
            sections.append(boxes[start:start + (4 if len(boxes) <= 8 else 6)])
    return sections


def vatinfo_frf(form, docs):
    """The information screen's layout: the output side on the left, the
    input side and the result on the right, each line a caption and the boxes
    of its values; the return's other keys below them."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<!-- generated by main/declprint/gen_vat_forms.py from vat_forms.txt, do not edit -->",
           '<report name=%s font="DejaVu Sans Condensed" size="7" double-pass="true">' % quoteattr(form["file"]),
           '  <page size="A4" orientation="portrait" margins="15 15 15 15">']
    objects = []

    def text(x, y, w, h, body=None, **attrs):
        a = " ".join("%s=%s" % (k.replace("_", "-"), quoteattr(str(v))) for k, v in attrs.items())
        a = ('x="%.2f" y="%.2f" w="%.2f" h="%.2f" ' % (x, y, w, h)) + a
        objects.append("<text %s/>" % a if body is None else "<text %s>%s</text>" % (a, escape(body)))

    def cell(key, kind, x, y, w):
        fmt = {"num": "num:0", "check": "check", "text": "text"}[kind]
        align = {"num": "right", "check": "center", "text": "left"}[kind]
        text(x, y, w, 7, name=key, value=key, format=fmt, align=align, valign="bottom", fit="shrink", size="8",
             border="all", border_width="0.2")
        text(x + 0.6, y + 0.3, w - 1.2, 2.6, key, size="4.5", fit="shrink")

    kinds = {it.key: box_kind(it) for line in items_of(form) for it in line}
    text(0, 0, 180, 8, form["title"], size="14", bold="true", align="center")
    y = 10.0
    for line in items_of(form)[:4]:
        w = 180.0 / len(line)
        for i, it in enumerate(line):
            cell(it.key, kinds[it.key], i * w, y, w)
        y += 8
    top = y + 2
    text(0, top, 88, 5, "PODATEK NALEZNY", size="8", bold="true", fill="0.9")
    text(92, top, 88, 5, "PODATEK NALICZONY", size="8", bold="true", fill="0.9")
    text(40, top + 5, 24, 4, "NETTO", size="6", align="right")
    text(64, top + 5, 24, 4, "VAT", size="6", align="right")
    shown = set()
    for x, lines in ((0.0, INFO_LEFT), (92.0, INFO_RIGHT)):
        yy = top + 9
        for caption, net, tax in lines:
            text(x, yy, 40, 7, caption, size="7", valign="middle", fit="shrink")
            for key, cx in ((net, x + 40), (tax, x + 64)):
                if key:
                    cell(key, "num", cx, yy, 24)
                    shown.add(key)
            yy += 7.5
        y = max(y, yy)
    rest = [it.key for line in items_of(form)[4:] for it in line if it.key not in shown]
    y += 3
    for start in range(0, len(rest), 6):
        for i, key in enumerate(rest[start:start + 6]):
            cell(key, kinds[key], i * 30.0, y, 30.0)
        y += 8
    out.append('    <report-header height="%.2f">' % (y + 1))
    out.extend("      " + o for o in objects)
    out += ["    </report-header>", "  </page>", "</report>"]
    return "\n".join(out) + "\n"


def table(forms):
    out = ["// generated by main/declprint/gen_vat_forms.py from vat_forms.txt, do not edit",
           '#include "declprint/vat_forms.h"', "", "namespace tvx::declprint {", "", "namespace {", ""]
    arrays, bodies = {}, {}
    for f in forms:
        if f["code"] == "VATINFO":
            continue
        steps = ['    {VatStepKind::%s, "%s", "%s", "%s"},' % (it.kind, it.key, it.a, it.b)
                 for line in items_of(f) for it in line if it.kind != "Header"]
        # An edition with the boxes of another (VAT-7K of VAT-7) shares its steps.
        same = [code for code, body in bodies.items() if body == steps]
        if same:
            arrays[f["code"]] = arrays[same[0]]
            continue
        name = "k" + f["code"].replace("-", "_")
        arrays[f["code"]], bodies[f["code"]] = name, steps
        out.append("constexpr VatStep %s[] = {" % name)
        out.extend(steps)
        out.append("};")
    out += ["", "constexpr VatForm kForms[] = {"]
    for f in forms:
        if f["code"] in arrays:
            out.append('    {"%s", "%s", %s, %s},' % (f["code"], f["mapper"],
                                                      "true" if f["amounts"] == "round" else "false", arrays[f["code"]]))
    out += ["};", "", "}  // namespace", "", "std::span<const VatForm> vat_forms() { return kForms; }", "",
            "}  // namespace tvx::declprint", ""]
    return "\n".join(out)


def main():
    source, xsd = sys.argv[1], sys.argv[2]
    check = "--check" in sys.argv
    forms = read_forms(os.path.join(source, "main", "declprint", "vat_forms.txt"))
    docs = payer.schema_docs(xsd, "JPK_V7M_2")
    files = {os.path.join(source, "main", "declprint", "vat_forms_table.cpp"): table(forms)}
    for f in forms:
        if f["layout"] == "vatinfo":
            body = vatinfo_frf(f, docs)
        else:
            f["sections"] = sections_of(f, docs)
            body = payer.frf(f).replace("gen_payer_forms.py from payer_forms.txt", "gen_vat_forms.py from vat_forms.txt")
        files[os.path.join(source, "frf", f["file"] + ".frf")] = body
    return payer.write_files(files, check, "gen_vat_forms.py")


if __name__ == "__main__":
    sys.exit(main())
