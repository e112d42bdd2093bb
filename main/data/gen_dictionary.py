#!/usr/bin/env python3
"""Checks the data dictionary (tables.txt) and generates its C++ form.

    gen_dictionary.py --write              regenerate the checked-in files
    gen_dictionary.py --check [--out DIR]  fail when the checked-in files are
                                           not what a fresh run produces
                                           (DIR also receives the fresh output)

The checker refuses a dictionary whose declared field counts differ from the
fields listed, whose keys name fields their table lacks, whose keys are not
of one fixed length, or whose keys of a table with DEL do not begin with DEL
without saying why.  Key expressions are compiled to C++ key builders that
read the record buffer (Table::raw) and return CP852 bytes.
"""

import argparse
import difflib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "tables.txt")
OUT_CPP = "dictionary_tables.cpp"
OUT_H = "dictionary_structures.h"

MAX_KEY = 600          # longest key the index files hold
MAX_FIELD_NAME = 10    # dBASE field names
FIXED_WIDTH = {"D": 8, "L": 1, "M": 4, "+": 4, "@": 8, "I": 4}
CPP_TYPE = {
    "C": "Char", "N": "Numeric", "D": "Date", "L": "Logical", "M": "Memo",
    "+": "AutoInc", "@": "Timestamp", "I": "Integer",
}


class DictError(Exception):
    pass


def fail(line_no, message):
    raise DictError(f"tables.txt:{line_no}: {message}")


# --------------------------------------------------------------------------
# The dictionary file

class Field:
    def __init__(self, name, type_, width, decimals, pos):
        self.name, self.type, self.width, self.decimals, self.pos = name, type_, width, decimals, pos


class Index:
    def __init__(self, tag, expression, line_no):
        self.tag, self.expression, self.line_no = tag, expression, line_no
        self.without_del = None
        self.ast = None
        self.length = 0
        self.fields = []


class Table:
    def __init__(self, alias, file, declared, flags, line_no):
        self.alias, self.file, self.declared, self.line_no = alias, file, declared, line_no
        self.builder = "nobuilder" not in flags
        self.packed = "pack" in flags
        self.prepass = "prepass" in flags
        self.fields = []
        self.indexes = []

    def field(self, name):
        for f in self.fields:
            if f.name == name.upper():
                return f
        return None

    @property
    def has_del(self):
        return len(self.fields) > 1 and self.fields[1].name == "DEL"


class Setind:
    def __init__(self, alias, condition, tags, line_no):
        self.alias, self.condition, self.tags, self.line_no = alias, condition, tags, line_no


def parse(text):
    tables, setinds, expect = [], [], {}
    current = None
    for line_no, raw in enumerate(text.split("\n"), 1):
        line = raw.split("#", 1)[0].rstrip() if not raw.lstrip().startswith("index") else raw.rstrip()
        if raw.lstrip().startswith("#") or not line.strip():
            continue
        words = line.split()
        if words[0] == "expect":
            for w in words[1:]:
                k, _, v = w.partition("=")
                expect[k] = int(v)
        elif words[0] == "table":
            m = re.fullmatch(r"table ([A-Z0-9_]+) file=(\S+) fields=(\d+)((?: \w+)*)", line)
            if not m:
                fail(line_no, "bad table line")
            flags = m.group(4).split()
            allowed = {"pack", "nopack", "nobuilder", "prepass"}
            if not set(flags) <= allowed or len({"pack", "nopack", "nobuilder"} & set(flags)) != 1:
                fail(line_no, "a table is exactly one of pack, nopack, nobuilder")
            current = Table(m.group(1), m.group(2), int(m.group(3)), flags, line_no)
            tables.append(current)
        elif words[0] == "setind":
            m = re.fullmatch(r'setind ([A-Z0-9_]+)(?: (PARAM_KSLP="[^"]*"|WERSJA4=(?:true|false)))? = ([a-z0-9_ ]+)', line)
            if not m:
                fail(line_no, "bad setind line")
            setinds.append(Setind(m.group(1), m.group(2), m.group(3).split(), line_no))
            current = None
        elif current is None:
            fail(line_no, "field or index outside a table")
        elif words[0] == "index":
            m = re.fullmatch(r"\s*index ([a-z0-9_]+) = (.+)", line)
            if not m:
                fail(line_no, "bad index line")
            current.indexes.append(Index(m.group(1), m.group(2).strip(), line_no))
        elif words[0] == "without-del:":
            if not current.indexes:
                fail(line_no, "without-del before any index")
            current.indexes[-1].without_del = line.split(":", 1)[1].strip()
        else:
            m = re.fullmatch(r"\s*([A-Z][A-Z0-9_]*)\s+([CNDLMI+@])(?:\s+(\d+)(?:\s+(\d+))?)?", line)
            if not m:
                fail(line_no, "bad field line")
            name, type_, width, decimals = m.group(1), m.group(2), m.group(3), m.group(4)
            if type_ in "DLM":
                if width:
                    fail(line_no, f"{name}: type {type_} takes no width")
                width = FIXED_WIDTH[type_]
            else:
                if not width:
                    fail(line_no, f"{name}: type {type_} needs a width")
                width = int(width)
            decimals = int(decimals or 0)
            current.fields.append(Field(name, type_, width, decimals, len(current.fields)))
    return tables, setinds, expect


# --------------------------------------------------------------------------
# Key expressions: "+" joins texts; str, dtos, descend, iif, substr, upper.

TOKEN = re.compile(r'\s*(?:(?P<num>\d+)|(?P<id>[A-Za-z_][A-Za-z0-9_]*)|"(?P<s1>[^"]*)"|\'(?P<s2>[^\']*)\'|(?P<op><=|>=|<>|!=|==|[-+(),<>=#]))')


def tokenize(expr):
    pos, out = 0, []
    while pos < len(expr):
        if expr[pos:].strip() == "":
            break
        m = TOKEN.match(expr, pos)
        if not m:
            raise ValueError(f"cannot read {expr[pos:]!r}")
        pos = m.end()
        if m.group("num"):
            out.append(("num", int(m.group("num"))))
        elif m.group("id"):
            out.append(("id", m.group("id")))
        elif m.group("s1") is not None or m.group("s2") is not None:
            out.append(("str", m.group("s1") if m.group("s1") is not None else m.group("s2")))
        else:
            out.append(("op", m.group("op")))
    return out


class Parser:
    def __init__(self, expr):
        self.tokens = tokenize(expr)
        self.i = 0

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else (None, None)

    def take(self, kind=None, value=None):
        tok = self.peek()
        if tok[0] is None or (kind and tok[0] != kind) or (value and tok[1] != value):
            raise ValueError(f"expected {value or kind}, found {tok[1]!r}")
        self.i += 1
        return tok

    def parse(self):
        node = self.concat()
        if self.i != len(self.tokens):
            raise ValueError(f"unexpected {self.peek()[1]!r}")
        return node

    def concat(self):
        parts = [self.comparison()]
        while self.peek() == ("op", "+"):
            self.take()
            parts.append(self.comparison())
        return parts[0] if len(parts) == 1 else ("concat", parts)

    def comparison(self):
        left = self.primary()
        tok = self.peek()
        if tok[0] == "op" and tok[1] in ("=", "==", "<", ">", "<=", ">=", "<>", "!=", "#"):
            self.take()
            op = {"<>": "!=", "#": "!="}.get(tok[1], tok[1])
            return ("cmp", op, left, self.primary())
        return left

    def primary(self):
        kind, value = self.take()
        if kind == "num":
            return ("num", value)
        if kind == "str":
            return ("lit", value)
        if kind == "op" and value == "(":
            node = self.concat()
            self.take("op", ")")
            return node
        if kind != "id":
            raise ValueError(f"unexpected {value!r}")
        if self.peek() == ("op", "("):
            self.take()
            args = []
            if self.peek() != ("op", ")"):
                args.append(self.concat())
                while self.peek() == ("op", ","):
                    self.take()
                    args.append(self.concat())
            self.take("op", ")")
            return ("call", value.lower(), args)
        return ("field", value.upper())


def cp852_len(text):
    return len(text.encode("cp852"))


def typecheck(node, table, used):
    """Returns the node's type: ("C", length), ("N", width, decimals),
    ("I",), ("D",), ("ND",) a descended date, ("B",) a comparison."""
    kind = node[0]
    if kind == "field":
        f = table.field(node[1])
        if f is None:
            raise ValueError(f"field {node[1]} is not in {table.alias}")
        used.add(f.pos)
        if f.type == "C":
            return ("C", f.width)
        if f.type == "N":
            return ("N", f.width, f.decimals)
        if f.type in "I+":
            return ("I",)
        if f.type == "D":
            return ("D",)
        raise ValueError(f"field {f.name} of type {f.type} cannot be part of a key")
    if kind == "lit":
        return ("C", cp852_len(node[1]))
    if kind == "num":
        raise ValueError("a number alone is no key part")
    if kind == "concat":
        total = 0
        for part in node[1]:
            t = typecheck(part, table, used)
            if t[0] != "C":
                raise ValueError("only texts can be joined with +")
            total += t[1]
        return ("C", total)
    if kind == "cmp":
        left, right = typecheck(node[2], table, used), typecheck(node[3], table, used)
        if left[0] != "C" or right[0] != "C":
            raise ValueError("comparisons are of texts")
        return ("B",)
    name, args = node[1], node[2]
    if name == "str":
        if not 1 <= len(args) <= 3:
            raise ValueError("str takes 1 to 3 arguments")
        inner = typecheck(args[0], table, used)
        if inner[0] not in ("N", "I", "ND"):
            raise ValueError("str of a non-number")
        for a in args[1:]:
            if a[0] != "num":
                raise ValueError("str width and decimals are numbers")
        width = args[1][1] if len(args) > 1 else 10
        decimals = args[2][1] if len(args) > 2 else 0
        if width < 1 or decimals < 0 or (decimals and decimals + 2 > width):
            raise ValueError("str width and decimals do not fit")
        return ("C", width)
    if name == "dtos":
        if len(args) != 1 or typecheck(args[0], table, used) != ("D",):
            raise ValueError("dtos takes one date")
        return ("C", 8)
    if name == "descend":
        if len(args) != 1:
            raise ValueError("descend takes one argument")
        inner = typecheck(args[0], table, used)
        if inner[0] == "C":
            return inner
        if inner == ("D",):
            return ("ND",)
        raise ValueError("descend of a number is not supported")
    if name == "iif":
        if len(args) != 3 or typecheck(args[0], table, used) != ("B",):
            raise ValueError("iif takes a comparison and two texts")
        a, b = typecheck(args[1], table, used), typecheck(args[2], table, used)
        if a[0] != "C" or a != b:
            raise ValueError("both branches of iif must be texts of one length")
        return a
    if name == "substr":
        if len(args) not in (2, 3) or any(a[0] != "num" for a in args[1:]):
            raise ValueError("substr takes a text, a start and a length")
        inner = typecheck(args[0], table, used)
        if inner[0] != "C":
            raise ValueError("substr of a non-text")
        start = args[1][1]
        length = args[2][1] if len(args) == 3 else inner[1] - start + 1
        if start < 1 or length < 1 or start + length - 1 > inner[1]:
            raise ValueError("substr reaches past the end of the text")
        return ("C", length)
    if name == "upper":
        if len(args) != 1:
            raise ValueError("upper takes one text")
        inner = typecheck(args[0], table, used)
        if inner[0] != "C":
            raise ValueError("upper of a non-text")
        return inner
    raise ValueError(f"unknown function {name}")


def key_type(index, table):
    used = set()
    t = typecheck(index.ast, table, used)
    index.fields = sorted(used)
    if t[0] == "C":
        return t[1]
    if t[0] == "N" and index.ast[0] == "field":
        return t[1]       # a number alone: STR(n, width, decimals) of its field
    if t == ("D",) and index.ast[0] == "field":
        return 8          # a date alone: DTOS
    raise ValueError("the key is not a text")


def begins_with_del(node):
    while True:
        if node == ("field", "DEL"):
            return True
        if node[0] == "concat":
            node = node[1][0]
        elif node[0] == "call" and node[1] == "descend":
            node = node[2][0]
        else:
            return False


# --------------------------------------------------------------------------
# Checks

def verify(tables, setinds, expect):
    errors = []

    def err(line_no, message):
        errors.append(f"tables.txt:{line_no}: {message}")

    aliases = [t.alias for t in tables]
    if aliases != sorted(aliases, key=str.lower):
        errors.append("tables.txt: tables are not in alphabetical order of the alias")
    if len(set(aliases)) != len(aliases):
        errors.append("tables.txt: an alias appears twice")
    tags = {}
    for t in tables:
        if t.file != t.alias.lower() + ".dbf":
            err(t.line_no, f"{t.alias}: file must be the alias in lower case with .dbf")
        if len(t.fields) != t.declared:
            err(t.line_no, f"{t.alias}: {t.declared} fields declared, {len(t.fields)} listed")
        if not t.fields or t.fields[0].name != "ID" or t.fields[0].type != "+":
            err(t.line_no, f"{t.alias}: the first field must be ID +(4)")
        if any(f.name == "DEL" and (f.pos != 1 or f.type != "C" or f.width != 1) for f in t.fields):
            err(t.line_no, f"{t.alias}: DEL must be the second field, C(1)")
        names = set()
        for f in t.fields:
            if len(f.name) > MAX_FIELD_NAME:
                err(t.line_no, f"{t.alias}.{f.name}: field names have at most {MAX_FIELD_NAME} characters")
            if f.name in names:
                err(t.line_no, f"{t.alias}.{f.name}: field listed twice")
            names.add(f.name)
            if f.type in "+@I" and f.width != FIXED_WIDTH[f.type]:
                err(t.line_no, f"{t.alias}.{f.name}: type {f.type} is {FIXED_WIDTH[f.type]} bytes")
            if f.type == "N" and (f.width > 20 or f.decimals > 8 or (f.decimals and f.decimals + 2 > f.width)):
                err(t.line_no, f"{t.alias}.{f.name}: N({f.width},{f.decimals}) does not fit")
            if f.type == "C" and f.decimals:
                err(t.line_no, f"{t.alias}.{f.name}: a text field has no decimals")
        if t.builder and not t.indexes:
            err(t.line_no, f"{t.alias}: an index builder needs index files")
        if not t.builder and t.indexes:
            err(t.line_no, f"{t.alias}: a table without index builder has no index files")
        if t.prepass and not t.has_del:
            err(t.line_no, f"{t.alias}: the pre-pass needs DEL")
        for ix in t.indexes:
            if ix.tag in tags:
                err(ix.line_no, f"index file {ix.tag} also belongs to {tags[ix.tag]}")
            tags[ix.tag] = t.alias
            try:
                ix.ast = Parser(ix.expression).parse()
                ix.length = key_type(ix, t)
            except ValueError as e:
                err(ix.line_no, f"{ix.tag}: {e}")
                continue
            if ix.length > MAX_KEY:
                err(ix.line_no, f"{ix.tag}: key of {ix.length} bytes, at most {MAX_KEY}")
            leads = begins_with_del(ix.ast)
            if t.has_del and not leads and not ix.without_del:
                err(ix.line_no, f"{ix.tag}: the key of a table with DEL must begin with DEL (or say why not)")
            if ix.without_del and (leads or not t.has_del):
                err(ix.line_no, f"{ix.tag}: without-del on a key that needs none")

    by_alias = {t.alias: t for t in tables}
    seen = {}
    for s in setinds:
        t = by_alias.get(s.alias)
        if t is None:
            err(s.line_no, f"setind for unknown table {s.alias}")
            continue
        if sorted(s.tags) != sorted(ix.tag for ix in t.indexes):
            err(s.line_no, f"setind {s.alias}: the tags must be the table's index files, each once")
        conds = seen.setdefault(s.alias, [])
        if s.condition in conds:
            err(s.line_no, f"setind {s.alias}: the same condition twice")
        conds.append(s.condition)
    for alias, conds in seen.items():
        kinds = {c.split("=")[0] for c in conds if c}
        if len(kinds) > 1:
            errors.append(f"tables.txt: setind {alias} mixes conditions")
        if "WERSJA4" in kinds and sorted(conds) != ["WERSJA4=false", "WERSJA4=true"]:
            errors.append(f"tables.txt: setind {alias} needs both WERSJA4 orders")
        if "WERSJA4" not in kinds and None not in conds:
            errors.append(f"tables.txt: setind {alias} needs an order without a condition")

    totals = {
        "tables": len(tables),
        "del": sum(t.has_del for t in tables),
        "builders": sum(t.builder for t in tables),
        "indexes": sum(len(t.indexes) for t in tables),
    }
    for k, v in expect.items():
        if totals.get(k) != v:
            errors.append(f"tables.txt: expected {k}={v}, found {totals.get(k)}")
    if errors:
        raise DictError("\n".join(errors))


# --------------------------------------------------------------------------
# C++ output

HEADER = "// generated by main/data/gen_dictionary.py from main/data/tables.txt, do not edit\n"


def c_string(text):
    out = []
    for b in text.encode("cp852"):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append(f"\\x{b:02x}\"\"")
    return '"' + "".join(out) + '"'


class KeyWriter:
    def __init__(self, table):
        self.table = table
        self.lines = []
        self.temps = 0

    def temp(self):
        self.temps += 1
        return f"part{self.temps}"

    def raw(self, node):
        return f"t.raw({self.table.field(node[1]).pos})"

    def text_view(self, node, indent):
        """An expression usable as a std::string_view for a comparison operand."""
        if node[0] == "field":
            return self.raw(node)
        if node[0] == "lit":
            return f"std::string_view({c_string(node[1])}, {cp852_len(node[1])})"
        name = self.temp()
        self.lines.append(f"{indent}std::string {name};")
        self.emit(node, name, indent)
        return name

    def emit(self, node, out, indent):
        kind = node[0]
        w = self.lines.append
        if kind == "field":
            f = self.table.field(node[1])
            if f.type == "N":
                w(f"{indent}keyfmt::append_num({out}, {self.raw(node)}, {f.width}, {f.decimals}, {f.width}, {f.decimals});")
            else:
                w(f"{indent}{out}.append({self.raw(node)});")
        elif kind == "lit":
            w(f"{indent}{out}.append({c_string(node[1])}, {cp852_len(node[1])});")
        elif kind == "concat":
            for part in node[1]:
                self.emit(part, out, indent)
        elif kind == "call":
            name, args = node[1], node[2]
            if name == "str":
                width = args[1][1] if len(args) > 1 else 10
                decimals = args[2][1] if len(args) > 2 else 0
                arg = args[0]
                if arg[0] == "call" and arg[1] == "descend":
                    w(f"{indent}keyfmt::append_descend_date({out}, {self.raw(arg[2][0])}, {width}, {decimals});")
                else:
                    f = self.table.field(arg[1])
                    if f.type == "N":
                        w(f"{indent}keyfmt::append_num({out}, {self.raw(arg)}, {f.width}, {f.decimals}, {width}, {decimals});")
                    else:
                        w(f"{indent}keyfmt::append_int4({out}, {self.raw(arg)}, {width}, {decimals});")
            elif name == "dtos":
                w(f"{indent}keyfmt::append_dtos({out}, {self.raw(args[0])});")
            elif name == "descend":
                inner = self.temp()
                w(f"{indent}std::string {inner};")
                self.emit(args[0], inner, indent)
                w(f"{indent}{out}.append(dbf::keys::descend({inner}));")
            elif name == "upper":
                inner = self.temp()
                w(f"{indent}std::string {inner};")
                self.emit(args[0], inner, indent)
                w(f"{indent}{out}.append(dbf::keys::upper({inner}));")
            elif name == "substr":
                start = args[1][1]
                src = self.text_view(args[0], indent)
                length = args[2][1] if len(args) == 3 else None
                if length is None:
                    w(f"{indent}{out}.append(keyfmt::cut({src}, {start - 1}));")
                else:
                    w(f"{indent}{out}.append(keyfmt::cut({src}, {start - 1}, {length}));")
            elif name == "iif":
                cond = args[0]
                left = self.text_view(cond[2], indent)
                right = self.text_view(cond[3], indent)
                w(f"{indent}if (keyfmt::compare({left}, {right}) {cond[1] if cond[1] != '=' else '=='} 0) {{")
                self.emit(args[1], out, indent + "    ")
                w(f"{indent}}} else {{")
                self.emit(args[2], out, indent + "    ")
                w(f"{indent}}}")
        else:
            raise AssertionError(node)


def key_function(table, ix):
    kw = KeyWriter(table)
    kw.emit(ix.ast, "k", "    ")
    body = "\n".join(kw.lines)
    return (f"// {ix.tag} = {ix.expression}\n"
            f"std::string key_{ix.tag}(const dbf::Table& t) {{\n"
            f"    std::string k;\n"
            f"    k.reserve({ix.length});\n"
            f"{body}\n"
            f"    return k;\n"
            f"}}\n")


def structure_name(t):
    return f"A{t.alias}DBF"


def generate(tables, setinds):
    cpp = [HEADER, '#include "data/dictionary.h"\n',
           '#include "data/dictionary_internal.h"\n',
           '#include "data/key_format.h"\n\n',
           "namespace tvx::data {\n",
           "namespace {\n\n",
           "using dbf::FieldType;\n\n"]
    for t in tables:
        cpp.append(f"constexpr FieldRow k{t.alias}Fields[] = {{\n")
        for f in t.fields:
            cpp.append(f'    {{"{f.name}", FieldType::{CPP_TYPE[f.type]}, {f.width}, {f.decimals}}},\n')
        cpp.append("};\n\n")
    for t in tables:
        for ix in t.indexes:
            cpp.append(key_function(t, ix))
            cpp.append("\n")
    for t in tables:
        if not t.indexes:
            continue
        cpp.append(f"constexpr IndexSpec k{t.alias}Indexes[] = {{\n")
        for ix in t.indexes:
            cpp.append(f'    {{"{ix.tag}", {c_string(ix.expression)}, key_{ix.tag}, {ix.length}, '
                       f'{"true" if begins_with_del(ix.ast) else "false"}}},\n')
        cpp.append("};\n\n")
        used = sorted({p for ix in t.indexes for p in ix.fields})
        cpp.append(f"constexpr int k{t.alias}KeyFields[] = {{{', '.join(map(str, used))}}};\n\n")
    cpp.append("}  // namespace\n\n")
    for t in tables:
        cpp.append(f"const dbf::Structure& {structure_name(t)}() {{\n"
                   f"    static const dbf::Structure s = make_structure(k{t.alias}Fields);\n"
                   f"    return s;\n}}\n\n")
    cpp.append("namespace detail {\n\n")
    # Constant-initialised, so that no code builds the table when the program starts.
    cpp.append(f"constinit const Entry kEntries[kEntryCount] = {{\n")
    for t in tables:
        alias = t.alias.lower()
        pack = "Pack::Packed" if t.packed else "Pack::Never"
        indexes = f"k{t.alias}Indexes" if t.indexes else "{}"
        keyf = f"k{t.alias}KeyFields" if t.indexes else "{}"
        cpp.append(f'    {{"{alias}", "{t.file}", {structure_name(t)}, {"true" if t.builder else "false"}, '
                   f'{pack}, {"true" if t.prepass else "false"}, {indexes}, {keyf}}},\n')
    cpp.append("};\n\n}  // namespace detail\n\n")
    cpp.append(f"static_assert(detail::kEntryCount == {len(tables)});\n\n")

    # SETIND orders
    cpp.append("std::vector<std::string_view> setind_order(std::string_view table, const SetindParams& params) {\n")
    cpp.append("    const std::string name = detail::lower(table);\n")
    groups = {}
    for s in setinds:
        groups.setdefault(s.alias, []).append(s)
    for alias, variants in groups.items():
        cpp.append(f'    if (name == "{alias.lower()}") {{\n')
        default = None
        for v in variants:
            tags = ", ".join(f'"{x}"' for x in v.tags)
            if v.condition is None:
                default = tags
            elif v.condition.startswith("PARAM_KSLP"):
                value = v.condition.split("=", 1)[1]
                cpp.append(f"        if (params.param_kslp == {value}) return {{{tags}}};\n")
            elif v.condition == "WERSJA4=true":
                cpp.append(f"        if (params.wersja4) return {{{tags}}};\n")
            else:
                default = tags
        cpp.append(f"        return {{{default}}};\n    }}\n")
    cpp.append("    return {};\n}\n\n")

    # Builders by name
    for i, t in enumerate(tables):
        if t.builder:
            cpp.append(f"Status DBFIDX{t.alias}(Session& session) {{ return build_indexes(detail::kEntries[{i}], session); }}\n")
    cpp.append("\nIndexBuilder find_builder(std::string_view name) {\n")
    cpp.append("    static const std::pair<std::string_view, IndexBuilder> builders[] = {\n")
    for t in tables:
        if t.builder:
            cpp.append(f'        {{"DBFIDX{t.alias}", DBFIDX{t.alias}}},\n')
    cpp.append("    };\n")
    cpp.append("    const std::string wanted = detail::upper(name);\n")
    cpp.append("    for (const auto& [n, fn] : builders)\n        if (n == wanted) return fn;\n")
    cpp.append("    return nullptr;\n}\n\n")
    cpp.append("}  // namespace tvx::data\n")

    h = [HEADER,
         "// The table structures as program-wide accessors, one per table of the\n"
         "// dictionary (\"A\" + alias in capitals + \"DBF\"), and the index builders\n"
         "// \"DBFIDX\" + alias in capitals.  Included by data/dictionary.h.\n",
         "#pragma once\n\n",
         "namespace tvx::data {\n\n"]
    for t in tables:
        h.append(f"const dbf::Structure& {structure_name(t)}();\n")
    h.append("\n")
    for t in tables:
        if t.builder:
            h.append(f"Status DBFIDX{t.alias}(Session& session);\n")
    h.append("\n}  // namespace tvx::data\n")
    return "".join(cpp), "".join(h)


def run(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", action="store_true")
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--report", action="store_true", help="print the key lengths")
    ap.add_argument("--out", help="folder for the fresh output (with --check)")
    ap.add_argument("--stamp", help="file touched after a successful check")
    args = ap.parse_args(argv)

    try:
        with open(SOURCE, encoding="utf-8") as f:
            tables, setinds, expect = parse(f.read())
        verify(tables, setinds, expect)
    except DictError as e:
        print(e, file=sys.stderr)
        return 1
    cpp, h = generate(tables, setinds)
    outputs = {OUT_CPP: cpp, OUT_H: h}

    if args.report:
        for t in tables:
            for ix in t.indexes:
                print(f"{t.alias:12} {ix.tag:12} {ix.length:4}  {ix.expression}")
        return 0
    if args.write:
        for name, text in outputs.items():
            path = os.path.join(HERE, name)
            tmp = path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(tmp, path)
        return 0
    stale = []
    for name, text in outputs.items():
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
                f.write(text)
        try:
            with open(os.path.join(HERE, name), encoding="utf-8") as f:
                current = f.read()
        except FileNotFoundError:
            current = ""
        if current != text:
            stale.append(name)
            diff = difflib.unified_diff(current.splitlines(True), text.splitlines(True),
                                        f"checked-in/{name}", f"fresh/{name}", n=1)
            sys.stderr.writelines(list(diff)[:40])
    if stale:
        print(f"main/data: {', '.join(stale)} differ from tables.txt; "
              "run: python3 main/data/gen_dictionary.py --write", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
