#!/usr/bin/env python3
"""Prints every cell of an .xlsx file as "Sheet!A1<TAB>value<TAB>style", read
straight from the package's XML with the standard library, plus the column
widths and row heights, so tests compare what a spreadsheet program reads.

With --typed the lines are "Sheet!A1<TAB>kind<TAB>value" in the form
read_ods.py prints: kind text, number, currency or date, numbers without
trailing zeros, dates as yyyy-mm-dd, widths in characters and heights in
points with one decimal."""
import datetime
import decimal
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}

typed = "--typed" in sys.argv
z = zipfile.ZipFile([a for a in sys.argv[1:] if a != "--typed"][0])
shared = []
if "xl/sharedStrings.xml" in z.namelist():
    for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
        shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
styles = ET.fromstring(z.read("xl/styles.xml"))
numfmts = {n.get("numFmtId"): n.get("formatCode") for n in styles.iter("{%s}numFmt" % NS["m"])}
xfs = [x.get("numFmtId") for x in styles.find("m:cellXfs", NS).findall("m:xf", NS)]
rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}


def plain(number):
    return format(decimal.Decimal(number).normalize(), "f")


for sheet in ET.fromstring(z.read("xl/workbook.xml")).find("m:sheets", NS):
    name = sheet.get("name")
    target = rels[sheet.get("{%s}id" % NS["r"])]
    root = ET.fromstring(z.read("xl/" + target))
    for col in root.iter("{%s}col" % NS["m"]):
        width = col.get("width")
        if typed:  # the program's characters, without the padding Excel adds
            width = "%.1f" % ((float(width) * 7 - 5) / 7)
        print("%s!col%s\twidth\t%s" % (name, col.get("min"), width))
    for row in root.iter("{%s}row" % NS["m"]):
        if row.get("ht"):
            height = "%.1f" % float(row.get("ht")) if typed else row.get("ht")
            print("%s!row%s\theight\t%s" % (name, row.get("r"), height))
        for c in row.findall("m:c", NS):
            v = c.find("m:v", NS)
            value = v.text if v is not None else ""
            if c.get("t") == "s":
                value = shared[int(value)]
            style = numfmts.get(xfs[int(c.get("s", "0"))], "")
            if not typed:
                print("%s!%s\t%s\t%s" % (name, c.get("r"), value, style))
                continue
            if c.get("t") in ("s", "str", "inlineStr"):
                kind = "text"
            elif "zł" in style:
                kind, value = "currency", plain(value)
            elif "yy" in style:
                day = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(float(value)))
                kind, value = "date", day.isoformat()
            else:
                kind, value = "number", plain(value)
            print("%s!%s\t%s\t%s" % (name, c.get("r"), kind, value.replace("\n", "\\n")))
