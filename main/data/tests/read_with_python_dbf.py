"""Opens every table of a data folder with python3-dbf and compares its
fields with the dictionary (tables.txt).  Exit status 0 when all agree.

    /usr/bin/python3 read_with_python_dbf.py FOLDER
"""
import os
import sys

import dbf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import gen_dictionary as gen  # noqa: E402

# python3-dbf knows the layouts of these two field types under other
# letters: the "+" counter is a 4-byte integer as its "I", the "@" timestamp
# a day number and milliseconds as its "T".
STAND_INS = {"+": "I", "@": "T"}
RECORD_LENGTHS = {}


class Table(dbf.VfpTable):
    """A Visual FoxPro table as the program writes it, read by python3-dbf's
    own field parser.  Only the Clipper parser reads a text field's width
    the way wide fields need (high byte in the decimals byte)."""

    letters = None

    def __new__(cls, *args, **kwargs):
        return object.__new__(cls)  # not the reader's guess by the header

    def _initialize_fields(self):
        header = self._meta.header
        block = header.fields
        letters = {}
        for i in range(0, len(block), 32):
            name = block[i:i + 11].split(b"\0")[0].decode("ascii").upper()
            letter = chr(block[i + 11])
            letters[name] = letter
            if letter in STAND_INS:
                # in the reader's copy of the header only: the file is read-only
                header._data[32 + i + 11] = ord(STAND_INS[letter])
        type(self).letters = letters
        # Opening re-reads the field block through a setter that recomputes
        # the record length from the low width bytes alone; the file's own
        # length, seen on the first pass, is the one to check against.
        if self._meta.filename in RECORD_LENGTHS:
            header.record_length = RECORD_LENGTHS[self._meta.filename]
        RECORD_LENGTHS[self._meta.filename] = header.record_length
        dbf.ClpTable._initialize_fields(self)


def main(folder):
    with open(gen.SOURCE, encoding="utf-8") as f:
        tables, _, _ = gen.parse(f.read())
    problems = 0
    for t in tables:
        path = os.path.join(folder, t.file)
        try:
            table = Table(path)
            table.open(dbf.READ_ONLY)
        except Exception as e:  # a table python3-dbf cannot open at all
            print(f"{t.file}: {type(e).__name__}: {e}")
            problems += 1
            continue
        got = []
        for name in table.field_names:
            info = table.field_info(name)
            letter = Table.letters[name.upper()]
            width, decimals = info.length, info.decimal
            if letter == "C":
                decimals = 0  # it held the width's high byte
            got.append((name.upper(), letter, width, decimals))
        want = [(f.name, f.type, f.width, f.decimals) for f in t.fields]
        table.close()
        if got != want:
            problems += 1
            print(f"{t.file}: fields differ")
            for g, w in zip(got, want):
                if g != w:
                    print(f"    read {g}, dictionary {w}")
            if len(got) != len(want):
                print(f"    read {len(got)} fields, dictionary {len(want)}")
    checked = len(tables)
    print(f"python3-dbf: {checked - problems} of {checked} tables as the dictionary has them")
    return 0 if problems == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
