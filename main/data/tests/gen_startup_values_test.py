"""The start-up values' table is written from the data as its reader reads
it, and what that reader refuses stops the build, naming the line."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import gen_startup_values as gen  # noqa: E402


class StartupValuesTest(unittest.TestCase):
    def test_values_are_read_as_the_program_reads_them(self):
        rows = gen.startup_values(
            '# note\n[start]\nA C4 "ż" # padded by characters\nB N -12.50\nC D 2022-07-01\n'
            'D D -\nE L true\nF C "# kept"\n[set 2030]\nG N x\n')
        self.assertEqual(rows, [
            ("A", "C", {"text": "ż   "}),
            ("B", "N", {"mantissa": -1250, "scale": 2}),
            ("C", "D", {"date": 20220701}),
            ("D", "D", {"date": 0}),
            ("E", "L", {"logical": True}),
            ("F", "C", {"text": "# kept"}),
        ])
        self.assertIn('"\\305\\274   "', gen.cpp(rows[:1], "x.txt"))

    def test_faults_are_refused_with_their_line(self):
        cases = [
            ('A C "a"', 1),                    # before any section
            ("[start]\nA C a", 2),             # text without quotes
            ("[start]\nA N 1,5", 2),           # a number not written plainly
            ("[start]\nA N 1.123456789", 2),   # more decimals than a number holds
            ("[start]\nA N 99999999999999999999", 2),
            ("[start]\nA D 2022-02-30", 2),    # no such day
            ("[start]\nA L yes", 2),           # not a logical
            ('[start]\nA C3 "abcd"', 2),       # longer than its width
            ("[start]\nA Q 1", 2),             # unknown type
            ("[start]\nA N 1\n\nA N 2", 4),    # repeated name
            ('[start]\nA N "1"', 2),           # a quoted number
            ('[start]\nA C "x" "y"', 2),       # one value too many
            ('[start]\nA C "open', 2),         # unclosed quote
        ]
        for text, line in cases:
            with self.subTest(text=text):
                with self.assertRaises(gen.DataError) as caught:
                    gen.startup_values(text)
                self.assertIn(f"wiersz {line}:", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
