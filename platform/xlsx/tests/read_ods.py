#!/usr/bin/env python3
"""Prints every cell of an .ods file as "Sheet!A1<TAB>kind<TAB>value", read by
unzipping it and parsing content.xml with the standard library, plus the
column widths (in characters) and row heights (in points): the lines
read_xlsx.py --typed prints for the same workbook.  A package whose first
entry is not an uncompressed "mimetype" is reported and exits with 1."""
import decimal
import re
import struct
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


path = sys.argv[1]
with open(path, "rb") as f:
    head = f.read(38 + 46)
z = zipfile.ZipFile(path)
first = z.infolist()[0]
name_len, extra_len = struct.unpack("<HH", head[26:30])
if (first.filename != "mimetype" or first.compress_type != zipfile.ZIP_STORED or extra_len != 0
        or head[30:38] != b"mimetype" or head[38:] != b"application/vnd.oasis.opendocument.spreadsheet"):
    print("mimetype is not the first stored entry")
    sys.exit(1)

root = ET.fromstring(z.read("content.xml"))
UNITS = {"in": 1.0, "cm": 1 / 2.54, "mm": 1 / 25.4, "pt": 1 / 72.0}


def inches(length):
    m = re.fullmatch(r"([0-9.]+)(in|cm|mm|pt)", length)
    return float(m.group(1)) * UNITS[m.group(2)]


widths, heights, data_styles, cell_styles = {}, {}, {}, {}
for st in root.find(q("office:automatic-styles")):
    name = st.get(q("style:name"))
    if st.tag == q("number:currency-style"):
        data_styles[name] = "currency"
    elif st.tag == q("number:date-style"):
        data_styles[name] = "date"
    elif st.tag == q("style:style"):
        col = st.find(q("style:table-column-properties"))
        row = st.find(q("style:table-row-properties"))
        if col is not None:
            widths[name] = (inches(col.get(q("style:column-width"))) * 96 - 5) / 7
        if row is not None:
            heights[name] = inches(row.get(q("style:row-height"))) * 72
        if st.get(q("style:data-style-name")):
            cell_styles[name] = st.get(q("style:data-style-name"))


def cell_text(cell):
    lines = []
    for p in cell.findall(q("text:p")):
        out = [p.text or ""]
        for child in p:
            if child.tag == q("text:s"):
                out.append(" " * int(child.get(q("text:c"), "1")))
            elif child.tag == q("text:tab"):
                out.append("\t")
            elif child.tag == q("text:line-break"):
                out.append("\n")
            out.append(child.tail or "")
        lines.append("".join(out))
    return "\n".join(lines)


def column_name(n):
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def plain(number):
    return format(decimal.Decimal(number).normalize(), "f")


for table in root.iter(q("table:table")):
    sheet = table.get(q("table:name"))
    col = 0
    for c in table.findall(q("table:table-column")):
        n = int(c.get(q("table:number-columns-repeated"), "1"))
        style = c.get(q("table:style-name"))
        for i in range(n):
            if style in widths:
                print("%s!col%d\twidth\t%.1f" % (sheet, col + i + 1, widths[style]))
        col += n
    row = 0
    for r in table.findall(q("table:table-row")):
        repeat = int(r.get(q("table:number-rows-repeated"), "1"))
        style = r.get(q("table:style-name"))
        if style in heights:
            for i in range(repeat):
                print("%s!row%d\theight\t%.1f" % (sheet, row + i + 1, heights[style]))
        col = 0
        for c in r:
            n = int(c.get(q("table:number-columns-repeated"), "1"))
            kind = c.get(q("office:value-type"))
            if kind:
                if kind == "string":
                    kind, value = "text", cell_text(c)
                elif kind == "float":
                    kind, value = "number", plain(c.get(q("office:value")))
                elif kind == "currency":
                    shown = data_styles.get(cell_styles.get(c.get(q("table:style-name"))))
                    kind = "currency" if shown == "currency" and c.get(q("office:currency")) == "PLN" else "currency?"
                    value = plain(c.get(q("office:value")))
                elif kind == "date":
                    shown = data_styles.get(cell_styles.get(c.get(q("table:style-name"))))
                    kind = "date" if shown == "date" else "date?"
                    value = c.get(q("office:date-value"))
                for i in range(n):
                    print("%s!%s%d\t%s\t%s" % (sheet, column_name(col + i), row + 1, kind, value.replace("\n", "\\n")))
            col += n
        row += repeat
