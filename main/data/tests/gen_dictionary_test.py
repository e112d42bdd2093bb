"""The dictionary checker refuses the faults a transcription can have."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import gen_dictionary as gen  # noqa: E402

GOOD = """
expect tables=2 del=1 builders=2 indexes=3
table AAA file=aaa.dbf fields=5 pack
  ID    + 4
  DEL   C 1
  FIRMA C 3
  KWOTA N 11 2
  DATA  D
  index aaa = del+firma+dtos(data)
  index aaa1 = str(kwota,11,2)
    without-del: looked up by amount
table BBB file=bbb.dbf fields=2 nopack
  ID    + 4
  NAZWA C 20
  index bbb = upper(substr(nazwa,1,10))
setind AAA = aaa aaa1
"""


def check(text):
    tables, setinds, expect = gen.parse(text)
    gen.verify(tables, setinds, expect)
    return tables


class CheckerTest(unittest.TestCase):
    def test_a_sound_dictionary_passes_with_its_key_lengths(self):
        tables = check(GOOD)
        self.assertEqual([ix.length for t in tables for ix in t.indexes], [12, 11, 10])

    def test_faults_are_refused(self):
        cases = [
            ("fields=5 pack", "fields=6 pack", "6 fields declared, 5 listed"),
            ("del+firma+dtos(data)", "del+firma+dtos(datum)", "field DATUM is not in AAA"),
            ("    without-del: looked up by amount\n", "", "must begin with DEL"),
            ("del+firma+dtos(data)", "del+firma+data", "only texts can be joined"),
            ("substr(nazwa,1,10)", "substr(nazwa,15,10)", "past the end"),
            ("setind AAA = aaa aaa1", "setind AAA = aaa", "each once"),
            ("builders=2", "builders=3", "expected builders=3"),
            ("table BBB file=bbb.dbf", "table BBB file=bb.dbf", "alias in lower case"),
            ("del+firma+dtos(data)", 'del+iif(firma>"1","-","++")', "one length"),
            ("  DATA  D\n", "  DATA  D\n  DATA  D\n", "listed twice"),
        ]
        for old, new, message in cases:
            with self.subTest(new=new or old):
                self.assertIn(old, GOOD)
                with self.assertRaises(gen.DictError) as caught:
                    check(GOOD.replace(old, new))
                self.assertIn(message, str(caught.exception))

    def test_the_real_dictionary_passes(self):
        with open(gen.SOURCE, encoding="utf-8") as f:
            tables = check(f.read())
        self.assertEqual(len(tables), 64)


if __name__ == "__main__":
    unittest.main()
