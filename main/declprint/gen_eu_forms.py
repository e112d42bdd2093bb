#!/usr/bin/env python3
"""Makes the forms of the EU sales lists (VAT-UE, VAT-UEK), VAT-27, VIU-DO,
IFT-1 and IFT-2 from the descriptions below: the header boxes, then each
repeated section as a dataset with the boxes that follow it in its footer.

Usage: gen_eu_forms.py SOURCE_DIR XSD_DIR [--check]
Writes frf/<file>.frf; with --check writes nothing and fails when a
checked-in form differs from what it would write.

Captions of the dataset columns are the official schema's documentation
(onlinelib/xsd) of the current edition, which the older editions share
for the fields of the same names; a column no schema describes shows the
name of its value, a box its number alone.  Rows marked "pusty" "1" are the
empty rows the forms always show: their cells are drawn, none of their
values printed.  "ROCZNY" "1" picks the annual form's title.
"""
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_payer_forms import schema_docs, write_files  # noqa: E402

PAGE_W = 180.0
PAGE_H = 262.0
CELL_H = 9.0
ROW_H = 6.0
CAPTION_H = 4.5
GAP = 1.5

# kinds: t text, n0 whole złoty, n2 two decimals, c check box ("X" for "1"),
# d date, s a choice ("1"/"2") shown only on real rows.
FORMATS = {"t": "text", "n0": "num:0", "n2": "num:2", "c": "check", "d": "date", "s": "text"}
ALIGN = {"t": "left", "n0": "right", "n2": "right", "c": "center", "d": "center", "s": "center"}


def b(spec):
    """'P_1 P_2:n0' -> [(key, kind)]: one row of boxes.  A dataset column
    'P_Dd1:c@P_Dd' takes its caption from another key's documentation."""
    out = []
    for word in spec.split():
        key, _, kind = word.partition(":")
        out.append((key, kind or "t"))
    return out


def captions(spec):
    """The caption keys of a dataset's columns: {column key: documented key}."""
    out = {}
    for word in spec.split():
        key, _, rest = word.partition(":")
        _, _, doc = rest.partition("@")
        if doc:
            out[key] = doc
    return out


def run(first, last, kind="t", per_row=4):
    """Rows of the boxes P_first .. P_last."""
    keys = ["P_%d:%s" % (n, kind) for n in range(first, last + 1)]
    return [b(" ".join(keys[i:i + per_row])) for i in range(0, len(keys), per_row)]


def data(name, columns, footer=(), pusty=True):
    plain = " ".join(w.split("@")[0] for w in columns.split())
    return {"dataset": name, "columns": b(plain), "captions": captions(columns), "footer": list(footer),
            "pusty": pusty}


UE_HEADER = [b("P_1 P_2"), b("P_4 P_6"), b("P_7"), b("P_8_1:c P_8_2:c"), b("P_9")]
# The triangular and the return marks print once: a check box under the
# caption of the form's choice, ticked when that choice is 2 ("tak"); the
# choice's code itself is not printed beside it.
UE_GROUPS = [data("Grupa1", "P_Da P_Db P_Dc:n0 P_Dd1:c@P_Dd"), data("Grupa2", "P_Na P_Nb P_Nc:n0 P_Nd1:c@P_Nd"),
             data("Grupa3", "P_Ua P_Ub P_Uc:n0")]
UE_CALL_OFF = data("Grupa4", "P_Ca P_Cb P_Cc P_Cdl:c@P_Cd")
UEK_GROUPS = [data("Grupa1", "P_DBa P_DBb P_DBc:n0 P_DBd1:c@P_DBd P_DJa P_DJb P_DJc:n0 P_DJd1:c@P_DJd"),
              data("Grupa2", "P_NBa P_NBb P_NBc:n0 P_NBd1:c@P_NBd P_NJa P_NJb P_NJc:n0 P_NJd1:c@P_NJd"),
              data("Grupa3", "P_UBa P_UBb P_UBc:n0 P_UJa P_UJb P_UJc:n0")]
UEK_CALL_OFF = data("Grupa4", "P_CBa P_CBb P_CBc P_CBdl:c@P_CBd P_CJa P_CJb P_CJc P_CJdl:c@P_CJd")

VAT27_GROUPS = [data("Grupa1", "P_C1:c P_C2 P_C3 P_C4:n0", [b("Grupa1Sum:n0")]),
                data("Grupa2", "P_D1:c P_D2 P_D3 P_D4:n0", [b("Grupa2Sum:n0")])]

VIUDO = [b("P_1 P_2 P_3"), b("P_4 P_5 P_6"), b("P_7_1:c P_7_2:c P_8"), b("P_9_1:c P_9_2:c"), b("P_10"),
         b("P_11 P_12"),
         data("SekcjaC2", "kraj rodzaj stawkard stawka:n2 nettoeur:n2 vateur:n2", [b("P_13:n2 P_14:n2")], False),
         data("SekcjaC3", "kraj krajdz nr_idvat nr_idpod rodzaj stawkard stawka:n2 nettoeur:n2 vateur:n2",
              [b("P_15:n2 P_16:n2 P_17:n2")], False),
         data("SekcjaC5", "kraj rok kwartal kwota:n2", [], False),
         data("SekcjaC6", "kraj kwota:n2", [b("P_18:n2")], False)]

IFT_PAYER = [b("P_1 P_2"), b("P_4:d P_5:d P_6"), b("P_7_1:c P_7_2:c P_8_1:c P_8_2:c"), b("P_9"),
             b("P_10 P_11 P_12"), b("P_13 P_14 P_15 P_16"), b("P_17 P_18")]
IFT1 = IFT_PAYER + [b("P_19 P_20 P_21 P_22"), b("P_23:d P_24 P_25 P_26"), b("P_27 P_28 P_29 P_30"),
                    b("P_31 P_32 P_33"), b("P_70:n2 P_71:n2 P_72:n2 P_73:n2"), b("P_74:d P_75:d")]
IFT1_13 = IFT_PAYER + [b("P_19"), b("P_20 P_21 P_22 P_23"), b("P_24:d P_25 P_26 P_27"), b("P_28 P_29 P_30 P_31"),
                       b("P_32 P_33 P_34"), b("P_71:n2 P_72:n2 P_73:n2 P_74:n2"), b("P_75:d P_76:d")]
# Section D of IFT-2: per kind of income the amount, the taxable part, the
# rate and the tax; section E the months in rows of six.
IFT2_D = []
for row in range(9):
    first = 32 + 4 * row
    IFT2_D.append(b("P_%d:n0 P_%d:n0 P_%d:n2 P_%d:n0" % (first, first + 1, first + 2, first + 3)))
IFT2 = IFT_PAYER + [b("P_19 P_20 P_21"), b("P_22:d P_23 P_23_1:c P_23_2:c"), b("P_24 P_25 P_26 P_27"),
                    b("P_28 P_29 P_30 P_31")] + IFT2_D + run(68, 115, "n0", 6) + [b("P_116:n0 P_117:d P_118:d")]

FORMS = [
    # file, title, annual title (ROCZNY "1"), schema of the captions, blocks
    ("vatue_w3", "VAT-UE (3)", None, "VAT-UE_5", [b("P_1 P_2"), b("P_4:n0 P_5:n0 P_6:n0"), b("P_7"),
                                                  b("P_8_1:c P_8_2:c"), b("P_9")] + UE_GROUPS),
    ("vatue_w4", "VAT-UE (4)", None, "VAT-UE_5", UE_HEADER + UE_GROUPS),
    ("vatue_w5", "VAT-UE (5)", None, "VAT-UE_5", UE_HEADER + UE_GROUPS + [UE_CALL_OFF]),
    ("vatuek_w4", "VAT-UEK (4)", None, "VAT-UEK_5", UE_HEADER + UEK_GROUPS),
    ("vatuek_w5", "VAT-UEK (5)", None, "VAT-UEK_5", UE_HEADER + UEK_GROUPS + [UEK_CALL_OFF]),
    ("viudo_w1", "VIU-DO (1)", None, None, VIUDO),
    ("vat27_w1", "VAT-27 (1)", None, None, [b("P_1 P_2"), b("P_4_M:n0 P_4_K:n0 P_5:n0 P_7"),
                                            b("P_8_1:c P_8_2:c P_9_1:c P_9_2:c"), b("P_10")] + VAT27_GROUPS),
    ("vat27_w2", "VAT-27 (2)", None, None, [b("P_1 P_2"), b("P_4:n0 P_5:n0 P_7"), b("P_8_1:c P_8_2:c P_9_1:c P_9_2:c"),
                                            b("P_10")] + VAT27_GROUPS +
     [b("P_PODPIS_IMIE P_PODPIS_NAZWISKO"), b("P_PODPIS_TEL P_PODPIS_DATA")]),
    ("ift1_w13", "IFT-1 (13)", "IFT-1R (13)", None, IFT1_13),
    ("ift1_w15", "IFT-1 (15)", "IFT-1R (15)", None, IFT1),
    ("ift1_w16", "IFT-1 (16)", "IFT-1R (16)", None, IFT1),
    ("ift2_w9", "IFT-2 (9)", "IFT-2R (9)", None, IFT2),
    ("ift2_w10", "IFT-2 (10)", "IFT-2R (10)", None, IFT2),
]


def number_of(key):
    m = re.match(r"^P_(\d+)(?:_(\w+))?$", key)
    if not m:
        return key
    return m.group(1) + ("." + m.group(2) if m.group(2) else "")


class Writer:
    def __init__(self):
        self.objects = []

    def text(self, x, y, w, h, body=None, **attrs):
        a = " ".join("%s=%s" % (k.replace("_", "-"), quoteattr(str(v))) for k, v in attrs.items())
        a = ('x="%.2f" y="%.2f" w="%.2f" h="%.2f" ' % (x, y, w, h)) + a
        self.objects.append("<text %s/>" % a if body is None else "<text %s>%s</text>" % (a, escape(body)))

    def box(self, key, kind, x, y, w):
        self.text(x, y, w, CELL_H, name=key, value=key, format=FORMATS[kind], align=ALIGN[kind], valign="bottom",
                  fit="shrink", size="8", border="all", border_width="0.2")
        self.text(x + 0.6, y + 0.3, w - 1.2, 3, number_of(key), size="5", fit="shrink")

    def box_row(self, row, y):
        w = PAGE_W / len(row)
        for i, (key, kind) in enumerate(row):
            self.box(key, kind, i * w, y, w)
        return y + CELL_H + GAP


def band(tag, height, objects, attrs=""):
    lines = ["      <%s height=\"%.2f\"%s>" % (tag, height, attrs)]
    lines.extend("        " + o for o in objects)
    lines.append("      </%s>" % tag)
    return lines


def frf(form, docs):
    name, title, annual, _, blocks = form
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<!-- generated by main/declprint/gen_eu_forms.py, do not edit -->",
           '<report name=%s font="DejaVu Sans Condensed" size="7" double-pass="true">' % quoteattr(name)]
    first_data = next((i for i, blk in enumerate(blocks) if isinstance(blk, dict)), len(blocks))
    head, rest = blocks[:first_data], blocks[first_data:]

    # The header boxes, on as many pages as they need.
    pages, w, y = [], Writer(), 0.0

    def title_objects(writer):
        if annual:
            writer.text(0, 0, PAGE_W, 8, title, size="14", bold="true", align="center", visible='ROCZNY <> "1"')
            writer.text(0, 0, PAGE_W, 8, annual, size="14", bold="true", align="center", visible='ROCZNY = "1"')
        else:
            writer.text(0, 0, PAGE_W, 8, title, size="14", bold="true", align="center")

    title_objects(w)
    y = 10.0
    for row in head:
        if y + CELL_H + GAP > PAGE_H:
            pages.append((y, w.objects))
            w, y = Writer(), 0.0
        y = w.box_row(row, y)
    pages.append((y, w.objects))

    # Boxes that follow a dataset print in its footer, after its rows.
    datasets = []
    for blk in rest:
        if isinstance(blk, dict):
            datasets.append(dict(blk, footer=list(blk["footer"])))
        else:
            datasets[-1]["footer"].append(blk)

    for i, (height, objs) in enumerate(pages):
        out.append('  <page size="A4" orientation="portrait" margins="15 15 15 15">')
        out.extend(band("report-header", height, objs))
        if i == len(pages) - 1:
            for d in datasets:
                out.extend(dataset(d, docs))
        out.append("  </page>")
    out.append("</report>")
    return "\n".join(out) + "\n"


def dataset(d, docs):
    name, columns = d["dataset"], d["columns"]
    lines = ['      <data dataset="%s">' % name]
    hw = Writer()
    caption = docs.get(name, name)
    hw.text(0, 0, PAGE_W, CAPTION_H, caption, size="6", bold="true", fit="shrink", fill="0.9")
    col_w = PAGE_W / len(columns)
    for i, (key, kind) in enumerate(columns):
        label = docs.get(d.get("captions", {}).get(key, key), key)
        label = re.sub(r"\s+1 - .*$", "", label)
        hw.text(i * col_w, CAPTION_H, col_w, 7, label, size="5", wrap="true", fit="shrink", border="all",
                border_width="0.2", align="center")
    lines.extend("  " + l for l in band("header", CAPTION_H + 7, hw.objects, ' repeat="true"'))
    rw = Writer()
    for i, (key, kind) in enumerate(columns):
        attrs = dict(name=key, value=key, format=FORMATS[kind], align=ALIGN[kind], valign="middle", fit="shrink",
                     size="7", border="all", border_width="0.2")
        if d["pusty"]:
            attrs["visible"] = 'pusty = "0"'
        choice = d.get("captions", {}).get(key)
        if choice:
            # The cell's frame on every real row, the X only with the choice 2.
            frame = 'pusty = "0"' if d["pusty"] else '1 = 1'
            rw.objects.append('<box x="%.2f" y="0.00" w="%.2f" h="%.2f" width="0.2" visible=%s/>'
                              % (i * col_w, col_w, ROW_H, quoteattr(frame)))
            del attrs["border"], attrs["border_width"]
            attrs["visible"] = ('pusty = "0" .AND. ' if d["pusty"] else "") + '%s = "2"' % choice
        rw.text(i * col_w, 0, col_w, ROW_H, **attrs)
    if d["pusty"]:
        # The empty row's cells, drawn without its values.
        for i in range(len(columns)):
            rw.objects.append('<box x="%.2f" y="0.00" w="%.2f" h="%.2f" width="0.2" visible=%s/>'
                              % (i * col_w, col_w, ROW_H, quoteattr('pusty = "1"')))
    lines.extend("  " + l for l in band("row", ROW_H, rw.objects))
    if d["footer"]:
        fw, fy = Writer(), GAP
        for row in d["footer"]:
            fy = fw.box_row(row, fy)
        lines.extend("  " + l for l in band("footer", fy, fw.objects))
    lines.append("      </data>")
    return lines


def main():
    source, xsd = sys.argv[1], sys.argv[2]
    files = {os.path.join(source, "frf", form[0] + ".frf"): frf(form, schema_docs(xsd, form[3])) for form in FORMS}
    return write_files(files, "--check" in sys.argv, "gen_eu_forms.py")

if __name__ == "__main__":
    sys.exit(main())
