#!/usr/bin/env python3
"""Generates the C++ event schema from the .fbs files.

flatc's own C++ object API cannot tell an absent string or vector from an empty one,
trims trailing vtable entries and checks no bound, so the application's event code is
written by this generator instead. It reads the subset of the FlatBuffers schema
language that the schema uses (include, namespace, attribute, enum, table) and writes,
per .fbs file, a header and a source with for every table:

- the object form `XT` (events derive from `EventT`): optional strings, vectors and
  tables, plain scalars and enumeration constants;
- the view `X` over received bytes, whose reads are bounds-checked and raise the
  system's error kinds, and its `unpack` (bounded in nesting depth and in the number
  of tables one unpack visits);
- the reader `XReader`, which makes a view at a position of a buffer;
- `pack`, which writes every scalar and a vtable of exactly the table's slot count;

and, once for the whole schema, the enumerations with their value tables and the
decoder table `unpackers` (one entry per SDK event id, 0 to 278).

Usage: fbgen.py --out DIR FILE.fbs...
"""

import argparse
import os
import re
import sys
from dataclasses import dataclass, field

NAMESPACE = "sdk_wrapper::fb_generated"
INCLUDE_PREFIX = "sdk_wrapper/fb_generated"
DECODER_COUNT = 279  # SDK event ids 0 to 278

SCALARS = {
    "bool": ("bool", 1),
    "byte": ("int8_t", 1), "int8": ("int8_t", 1),
    "ubyte": ("uint8_t", 1), "uint8": ("uint8_t", 1),
    "short": ("int16_t", 2), "int16": ("int16_t", 2),
    "ushort": ("uint16_t", 2), "uint16": ("uint16_t", 2),
    "int": ("int32_t", 4), "int32": ("int32_t", 4),
    "uint": ("uint32_t", 4), "uint32": ("uint32_t", 4),
    "long": ("int64_t", 8), "int64": ("int64_t", 8),
    "ulong": ("uint64_t", 8), "uint64": ("uint64_t", 8),
    "float": ("float", 4), "float32": ("float", 4),
    "double": ("double", 8), "float64": ("double", 8),
}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast
else enum explicit export extern false float for friend goto if inline int long
mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected
public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
xor_eq unpack fromBytes pack className equals
""".split())


class SchemaError(Exception):
    pass


@dataclass
class Enum:
    name: str
    underlying: str
    members: list  # (name, value)
    file: str

    @property
    def cpp_underlying(self):
        return SCALARS[self.underlying][0]

    @property
    def width(self):
        return SCALARS[self.underlying][1]


@dataclass
class Field:
    name: str
    type: str  # "string", scalar name, enum/table name, or "[...]"
    slot: int
    default: str = None
    deprecated: bool = False

    @property
    def is_vector(self):
        return self.type.startswith("[")

    @property
    def element(self):
        return self.type[1:-1].strip() if self.is_vector else self.type

    @property
    def cpp_name(self):
        return self.name + "_" if self.name in CPP_KEYWORDS else self.name


@dataclass
class Table:
    name: str
    attributes: dict
    fields: list
    file: str
    boxed: set = field(default_factory=set)  # names of table fields held on the heap

    @property
    def slot_count(self):
        return max((f.slot for f in self.fields), default=-1) + 1

    @property
    def is_event(self):
        return bool(self.fields) and self.fields[0].name == "eventid" and self.fields[0].type == "EventId"


@dataclass
class SchemaFile:
    path: str
    stem: str
    includes: list = field(default_factory=list)
    enums: list = field(default_factory=list)
    tables: list = field(default_factory=list)


# ---------------------------------------------------------------- parsing

TOKEN = re.compile(r'\s*(?:(//[^\n]*)|("(?:[^"\\]|\\.)*")|(-?\d+)|([A-Za-z_][A-Za-z0-9_.]*)|(.))', re.S)


def tokenize(text, path):
    tokens = []
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            break
        pos = m.end()
        comment, string, number, ident, other = m.groups()
        if comment is not None:
            continue
        if string is not None:
            tokens.append(("str", string[1:-1]))
        elif number is not None:
            tokens.append(("num", number))
        elif ident is not None:
            tokens.append(("id", ident))
        elif other is not None and not other.isspace():
            tokens.append(("op", other))
    return tokens


class Parser:
    def __init__(self, tokens, path):
        self.tokens = tokens
        self.i = 0
        self.path = path

    def peek(self, k=0):
        return self.tokens[self.i + k] if self.i + k < len(self.tokens) else (None, None)

    def next(self):
        tok = self.peek()
        if tok[0] is None:
            raise SchemaError(f"{self.path}: unexpected end of file")
        self.i += 1
        return tok

    def expect(self, kind, value=None):
        tok = self.next()
        if tok[0] != kind or (value is not None and tok[1] != value):
            raise SchemaError(f"{self.path}: expected {value or kind}, got {tok[1]!r}")
        return tok[1]

    def accept(self, kind, value=None):
        tok = self.peek()
        if tok[0] == kind and (value is None or tok[1] == value):
            self.i += 1
            return True
        return False

    def attributes(self):
        attrs = {}
        if not self.accept("op", "("):
            return attrs
        while not self.accept("op", ")"):
            key = self.expect("id")
            value = True
            if self.accept("op", ":"):
                kind, value = self.next()
            attrs[key] = value
            self.accept("op", ",")
        return attrs

    def parse(self, schema_file):
        while self.peek()[0] is not None:
            kind, word = self.next()
            if word == "include":
                schema_file.includes.append(self.expect("str"))
                self.expect("op", ";")
            elif word in ("namespace", "root_type", "file_identifier", "file_extension"):
                self.next()
                self.expect("op", ";")
            elif word == "attribute":
                self.expect("str")
                self.expect("op", ";")
            elif word == "enum":
                schema_file.enums.append(self.enum(schema_file.stem))
            elif word == "table":
                schema_file.tables.append(self.table(schema_file.stem))
            else:
                raise SchemaError(f"{self.path}: unsupported declaration {word!r}")

    def enum(self, stem):
        name = self.expect("id")
        self.expect("op", ":")
        underlying = self.expect("id")
        if underlying not in SCALARS or underlying in ("bool", "float", "double"):
            raise SchemaError(f"{self.path}: enum {name} has an unsupported type {underlying}")
        self.attributes()
        self.expect("op", "{")
        members = []
        value = 0
        while not self.accept("op", "}"):
            member = self.expect("id")
            if self.accept("op", "="):
                value = int(self.expect("num"))
            members.append((member, value))
            value += 1
            self.accept("op", ",")
        values = [v for _, v in members]
        if values != sorted(set(values)):
            raise SchemaError(f"{self.path}: enum {name} values must ascend")
        return Enum(name, underlying, members, stem)

    def table(self, stem):
        name = self.expect("id")
        attrs = self.attributes()
        self.expect("op", "{")
        fields = []
        while not self.accept("op", "}"):
            fname = self.expect("id")
            self.expect("op", ":")
            if self.accept("op", "["):
                ftype = "[" + self.expect("id") + "]"
                self.expect("op", "]")
            else:
                ftype = self.expect("id")
            default = None
            if self.accept("op", "="):
                default = self.next()[1]
            fattrs = self.attributes()
            self.expect("op", ";")
            if "id" not in fattrs:
                raise SchemaError(f"{self.path}: {name}.{fname} needs an explicit (id: n)")
            fields.append(Field(fname, ftype, int(fattrs["id"]), default, "deprecated" in fattrs))
        slots = [f.slot for f in fields]
        if slots != list(range(len(fields))):
            raise SchemaError(f"{self.path}: table {name} must declare slots 0..n-1 in order")
        return Table(name, attrs, fields, stem)


def load(paths):
    files = []
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        schema_file = SchemaFile(path, stem)
        with open(path, encoding="utf-8") as f:
            Parser(tokenize(f.read(), path), path).parse(schema_file)
        files.append(schema_file)
    return files


# ---------------------------------------------------------------- model checks

class Schema:
    def __init__(self, files):
        self.files = files
        self.enums = {}
        self.tables = {}
        for f in files:
            for e in f.enums:
                if e.name in self.enums or e.name in self.tables:
                    raise SchemaError(f"{e.name} is declared twice")
                self.enums[e.name] = e
            for t in f.tables:
                if t.name in self.enums or t.name in self.tables:
                    raise SchemaError(f"{t.name} is declared twice")
                self.tables[t.name] = t
        if "EventId" not in self.enums:
            raise SchemaError("the schema has no EventId enumeration")
        self.event_ids = dict(self.enums["EventId"].members)
        self.file_of = {name: e.file for name, e in self.enums.items()}
        self.file_of.update({name: t.file for name, t in self.tables.items()})
        for t in self.tables.values():
            for f in t.fields:
                element = f.element
                if element not in SCALARS and element != "string" and element not in self.file_of:
                    raise SchemaError(f"{t.name}.{f.name}: unknown type {element}")
                if f.is_vector and element == "bool":
                    raise SchemaError(f"{t.name}.{f.name}: vectors of bool are not supported")
            if t.is_event:
                default = t.fields[0].default
                if default not in self.event_ids:
                    raise SchemaError(f"{t.name}: eventid needs the event's own EventId member as default")
        self.mark_boxed_fields()

    def event_id(self, table):
        return self.event_ids[table.fields[0].default]

    def mark_boxed_fields(self):
        """A table field that closes a cycle of directly nested tables is held on the heap."""
        state = {}

        def visit(name):
            state[name] = "active"
            for f in self.tables[name].fields:
                if f.is_vector or f.type not in self.tables:
                    continue
                if state.get(f.type) == "active":
                    self.tables[name].boxed.add(f.name)
                elif f.type not in state:
                    visit(f.type)
            state[name] = "done"

        for name in self.tables:
            if name not in state:
                visit(name)

    def table_order(self, tables):
        """Orders tables so that each object form follows those it holds by value."""
        ordered, seen = [], set()
        names = {t.name for t in tables}

        def visit(t):
            if t.name in seen:
                return
            seen.add(t.name)
            for f in t.fields:
                if not f.is_vector and f.type in names and f.name not in t.boxed:
                    visit(self.tables[f.type])
            ordered.append(t)

        for t in tables:
            visit(t)
        return ordered

    def is_enum(self, name):
        return name in self.enums

    def is_table(self, name):
        return name in self.tables


# ---------------------------------------------------------------- C++ text

def enum_default(schema, enum_name, default):
    e = schema.enums[enum_name]
    if default is not None:
        names = dict(e.members)
        if default in names:
            return f"{enum_name}::{default}"
        value = int(default)
        for n, v in e.members:
            if v == value:
                return f"{enum_name}::{n}"
        raise SchemaError(f"default {default} is not a member of {enum_name}")
    for n, v in e.members:
        if v == 0:
            return f"{enum_name}::{n}"
    raise SchemaError(f"enum {enum_name} has no member of value 0")


def scalar_default(ftype, default):
    if ftype == "bool":
        return "true" if default in ("true", "1") else "false"
    return default if default is not None else "0"


def cpp_type(schema, f, table=None):
    """The C++ type of a field: in the object form of `table`, or in a view when no table is given."""
    element = f.element
    if schema.is_table(element):
        nested = element if table is None else element + "T"
    elif element == "string":
        nested = "std::string"
    elif schema.is_enum(element):
        nested = element
    else:
        nested = SCALARS[element][0]
    if f.is_vector:
        return f"std::optional<std::vector<{nested}>>"
    if schema.is_table(element) and table is not None and f.name in table.boxed:
        return f"Box<{nested}>"
    if schema.is_table(element) or element == "string":
        return f"std::optional<{nested}>"
    return nested


def field_initializer(schema, f):
    if f.is_vector or f.element == "string" or schema.is_table(f.element):
        return ""
    if schema.is_enum(f.element):
        return " = " + enum_default(schema, f.element, f.default)
    return " = " + scalar_default(f.element, f.default)


def live_fields(table):
    return [f for f in table.fields if not f.deprecated]


def emit_enums_header(schema, sf, out):
    for e in sf.enums:
        out.append(f"enum class {e.name} : {e.cpp_underlying}")
        out.append("{")
        for n, v in e.members:
            out.append(f"    {n} = {v},")
        out.append("};")
        out.append("")
        values = ", ".join(str(v) for _, v in e.members)
        vmin = e.members[0][1]
        vmax = e.members[-1][1]
        contiguous = "true" if vmax - vmin + 1 == len(e.members) else "false"
        out.append("template <>")
        out.append(f"struct EnumInfo<{e.name}>")
        out.append("{")
        out.append(f"    static constexpr std::string_view name = \"{e.name}\";")
        out.append(f"    static constexpr std::array<{e.cpp_underlying}, {len(e.members)}> values{{{values}}};")
        out.append(f"    static constexpr bool contiguous = {contiguous};")
        out.append("};")
        out.append("")


def emit_table_decl(schema, t, out):
    fields = live_fields(t)
    base = " final : public EventT" if t.is_event else ""
    out.append(f"struct {t.name}T{base}")
    out.append("{")
    if t.is_event:
        out.append(f"    {t.name}T() : EventT({enum_default(schema, 'EventId', t.fields[0].default)}) {{}}")
        out.append("")
    for f in fields:
        if t.is_event and f.name == "eventid":
            continue  # held by EventT
        out.append(f"    {cpp_type(schema, f, t)} {f.cpp_name}{field_initializer(schema, f)};")
    out.append("")
    override = " override" if t.is_event else ""
    out.append(f"    uint32_t pack(Builder& builder) const{override};")
    if t.is_event:
        out.append(f"    std::string_view className() const override {{ return \"{t.name}T\"; }}")
        out.append("    bool equals(const EventT& other) const override;")
        out.append("    std::unique_ptr<EventT> clone() const override;")
    out.append(f"    bool operator==(const {t.name}T&) const = default;")
    if t.is_event:
        out.append(f"    static constexpr int kSlotCount = {t.slot_count};")
    out.append("};")
    out.append("")


def emit_view_decl(schema, t, out):
    out.append(f"// Read-only view of a {t.name} table inside received bytes; valid while they are.")
    out.append(f"class {t.name}")
    out.append("{")
    out.append("public:")
    out.append(f"    explicit {t.name}(TableReader table) : m_table(table) {{}}")
    out.append(f"    // The root table of a finished buffer.")
    out.append(f"    static {t.name} fromBytes(std::span<const uint8_t> bytes);")
    out.append("")
    for f in live_fields(t):
        out.append(f"    {cpp_type(schema, f)} {f.cpp_name}() const;")
    out.append("")
    out.append(f"    {t.name}T unpack() const;")
    out.append("    // The same, counting the tables against the budget of the outermost unpack.")
    out.append(f"    {t.name}T unpack(UnpackBudget& budget) const;")
    out.append(f"    // Fills a newly made object form in place (used for the elements of vectors).")
    out.append(f"    void unpackTo({t.name}T& object, UnpackBudget& budget) const;")
    out.append("")
    out.append("private:")
    out.append("    TableReader m_table;")
    out.append("};")
    out.append("")
    out.append(f"struct {t.name}Reader")
    out.append("{")
    out.append(f"    static {t.name} createObject(std::span<const uint8_t> bytes, int64_t offset)")
    out.append("    {")
    out.append(f"        return {t.name}(TableReader(bytes, offset));")
    out.append("    }")
    out.append("};")
    out.append("")


def vector_read_expression(schema, f, budget=None):
    slot = f.slot
    element = f.element
    extra = f", {budget}" if budget else ""
    if element == "string":
        return f"m_table.readStringVector({slot}{extra})"
    if schema.is_table(element):
        return f"m_table.readTableVector<{element}>({slot})"
    if schema.is_enum(element):
        return f"m_table.readEnumVector<{element}>({slot}{extra})"
    return f"m_table.readScalarVector<{SCALARS[element][0]}>({slot}{extra})"


def read_expression(schema, t, f):
    slot = f.slot
    element = f.element
    if f.is_vector:
        return vector_read_expression(schema, f)
    if element == "string":
        return f"m_table.readString({slot})"
    if schema.is_table(element):
        return f"m_table.readTable<{element}>({slot})"
    if schema.is_enum(element):
        return f"m_table.readEnum<{element}>({slot}, {enum_default(schema, element, f.default)})"
    if element == "bool":
        return f"m_table.readBool({slot}, {scalar_default('bool', f.default)})"
    return f"m_table.readScalar<{SCALARS[element][0]}>({slot}, {scalar_default(element, f.default)})"


def emit_table_defs(schema, t, out):
    fields = live_fields(t)
    name = t.name
    out.append(f"{name} {name}::fromBytes(std::span<const uint8_t> bytes)")
    out.append("{")
    out.append(f"    return {name}(TableReader::root(bytes));")
    out.append("}")
    out.append("")
    for f in fields:
        out.append(f"{cpp_type(schema, f)} {name}::{f.cpp_name}() const")
        out.append("{")
        out.append(f"    return {read_expression(schema, t, f)};")
        out.append("}")
        out.append("")

    # unpack: slot 0 first, then every slot in order; the first failing read ends it.
    out.append(f"{name}T {name}::unpack() const")
    out.append("{")
    out.append("    UnpackBudget budget(m_table.bytes());")
    out.append("    return unpack(budget);")
    out.append("}")
    out.append("")
    out.append(f"{name}T {name}::unpack(UnpackBudget& budget) const")
    out.append("{")
    out.append(f"    {name}T object;")
    out.append("    unpackTo(object, budget);")
    out.append("    return object;")
    out.append("}")
    out.append("")
    out.append(f"void {name}::unpackTo({name}T& object, UnpackBudget& budget) const")
    out.append("{")
    out.append("    budget.enterTable();")
    for f in fields:
        element = f.element
        target = f"object.{f.cpp_name}"
        if f.is_vector and schema.is_table(element):
            out.append(f"    {target} = m_table.unpackTableVector<{element}, {element}T>({f.slot}, budget);")
        elif not f.is_vector and schema.is_table(element):
            out.append(f"    if (const auto nested = m_table.readTable<{element}>({f.slot}))")
            out.append(f"        {target} = nested->unpack(budget);")
        elif not f.is_vector and element == "string":
            out.append(f"    m_table.readString({f.slot}, {target}, budget);")
        elif f.is_vector:
            out.append(f"    {target} = {vector_read_expression(schema, f, '&budget')};")
        else:
            out.append(f"    {target} = {f.cpp_name}();")
    out.append("}")
    out.append("")

    # pack: children first in slot order, then the table with every scalar.
    out.append(f"uint32_t {name}T::pack(Builder& builder) const")
    out.append("{")
    refs = []
    for f in fields:
        element = f.element
        var = f"{f.name}Offset"
        member = f.cpp_name
        if f.is_vector:
            if element == "string":
                expr = f"builder.createStringVector(*{member})"
            elif schema.is_table(element):
                expr = f"builder.createTableVector(*{member})"
            elif schema.is_enum(element):
                expr = f"builder.createEnumVector(*{member})"
            else:
                expr = f"builder.createScalarVector(*{member})"
        elif element == "string":
            expr = f"builder.createString(*{member})"
        elif schema.is_table(element):
            expr = f"{member}->pack(builder)"
        else:
            continue
        refs.append(f)
        out.append(f"    const uint32_t {var} = {member} ? {expr} : 0;")
    out.append("    const uint32_t start = builder.startTable();")
    for f in fields:
        element = f.element
        member = "eventid" if (t.is_event and f.name == "eventid") else f.cpp_name
        if f in refs:
            out.append(f"    if ({member})")
            out.append(f"        builder.addOffset({f.slot}, {f.name}Offset);")
        elif schema.is_enum(element):
            out.append(f"    builder.addEnum({f.slot}, {member});")
        else:
            out.append(f"    builder.addScalar<{SCALARS[element][0]}>({f.slot}, {member});")
    out.append(f"    return builder.endTable(start, {t.slot_count});")
    out.append("}")
    out.append("")

    if t.is_event:
        out.append(f"bool {name}T::equals(const EventT& other) const")
        out.append("{")
        out.append(f"    const auto* same = dynamic_cast<const {name}T*>(&other);")
        out.append("    return same != nullptr && *this == *same;")
        out.append("}")
        out.append("")
        out.append(f"std::unique_ptr<EventT> {name}T::clone() const")
        out.append("{")
        out.append(f"    return std::make_unique<{name}T>(*this);")
        out.append("}")
        out.append("")


def header_guard_includes(schema, sf):
    deps = set()
    for t in sf.tables:
        for f in t.fields:
            owner = schema.file_of.get(f.element)
            if owner and owner != sf.stem:
                deps.add(owner)
    return sorted(deps)


def write(path, lines):
    text = "\n".join(lines).rstrip() + "\n"
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


BANNER = "// Generated by tools/fbgen.py from schema/{src}. Do not edit: change the schema or the generator."


def emit_file(schema, sf, outdir):
    h = [BANNER.format(src=os.path.basename(sf.path)), "#pragma once", ""]
    h += [
        "#include <array>",
        "#include <cstdint>",
        "#include <memory>",
        "#include <optional>",
        "#include <span>",
        "#include <string>",
        "#include <string_view>",
        "#include <vector>",
        "",
        f'#include "{INCLUDE_PREFIX}/{"runtime.h" if sf.tables else "enum_info.h"}"',
    ]
    for dep in header_guard_includes(schema, sf):
        h.append(f'#include "{INCLUDE_PREFIX}/{dep}_generated.h"')
    h += ["", f"namespace {NAMESPACE} {{", ""]
    emit_enums_header(schema, sf, h)
    if sf.tables:
        for t in sf.tables:
            h.append(f"struct {t.name}T;")
            h.append(f"class {t.name};")
        h.append("")
        for t in schema.table_order(sf.tables):
            emit_table_decl(schema, t, h)
        for t in sf.tables:
            emit_view_decl(schema, t, h)
    h += [f"}} // namespace {NAMESPACE}"]
    write(os.path.join(outdir, f"{sf.stem}_generated.h"), h)

    c = [BANNER.format(src=os.path.basename(sf.path)), f'#include "{INCLUDE_PREFIX}/{sf.stem}_generated.h"', ""]
    c += [f"namespace {NAMESPACE} {{", ""]
    for t in sf.tables:
        emit_table_defs(schema, t, c)
    c += [f"}} // namespace {NAMESPACE}"]
    write(os.path.join(outdir, f"{sf.stem}_generated.cpp"), c)


def emit_unpacker(schema, outdir):
    events = {}
    for t in schema.tables.values():
        if t.is_event:
            eid = schema.event_id(t)
            if eid in events:
                raise SchemaError(f"{t.name} and {events[eid].name} share the id {eid}")
            events[eid] = t
    names_by_id = {v: n for n, v in schema.event_ids.items()}
    headers = sorted({t.file for t in events.values()})

    h = ["// Generated by tools/fbgen.py from schema/*.fbs. Do not edit.", "#pragma once", ""]
    h += ["#include <array>", "#include <cstdint>", "#include <memory>", "#include <span>",
          "#include <string_view>", "#include <vector>", ""]
    h += [f'#include "{INCLUDE_PREFIX}/runtime.h"', ""]
    h += [f"namespace {NAMESPACE} {{", ""]
    h += ["// Turns the bytes of one received event into its object form.",
          "using Decoder = std::unique_ptr<EventT> (*)(std::span<const uint8_t> bytes);", "",
          f"inline constexpr std::size_t kDecoderCount = {DECODER_COUNT};", "",
          "// One decoder per SDK event id, 0 to 278. Ids without an event class hold an entry",
          "// that raises a plain Exception.",
          "const std::array<Decoder, kDecoderCount>& unpackers();", "",
          "// Decodes bytes as the event of the given raw id: an IndexError for an id outside",
          "// 0 to 278, the entry's own errors otherwise.",
          "std::unique_ptr<EventT> decodeEvent(int64_t id, std::span<const uint8_t> bytes);", "",
          "// Whether the raw id is in the table and names an event class (its decoder reads",
          "// bytes instead of raising at once).",
          "bool hasEventClass(int64_t id);", "",
          "// What the schema knows of one event type.",
          "struct EventTypeInfo",
          "{",
          "    EventId id;",
          "    std::string_view name;",
          "    int slotCount;",
          "    std::unique_ptr<EventT> (*make)(); // a new object form with its defaults",
          "    Decoder decode;",
          "};", "",
          "// Every event type of the schema, by ascending id.",
          "const std::vector<EventTypeInfo>& eventTypes();", "",
          "// The events that answer a request sent on the asynchronous road; nullptr for a",
          "// request that goes by the synchronous road.",
          "const std::vector<EventId>* expectedAnswers(EventId request);", "",
          f"}} // namespace {NAMESPACE}"]
    write(os.path.join(outdir, "unpacker_generated.h"), h)

    c = ["// Generated by tools/fbgen.py from schema/*.fbs. Do not edit.",
         f'#include "{INCLUDE_PREFIX}/unpacker_generated.h"', ""]
    for stem in headers:
        c.append(f'#include "{INCLUDE_PREFIX}/{stem}_generated.h"')
    c += ['#include "common/errors.h"', "", "#include <algorithm>", "", f"namespace {NAMESPACE} {{", "",
          "namespace {", ""]
    c += ["template <typename View>",
          "std::unique_ptr<EventT> decodeAs(std::span<const uint8_t> bytes)",
          "{",
          "    using Object = decltype(View::fromBytes(bytes).unpack());",
          "    return std::make_unique<Object>(View::fromBytes(bytes).unpack());",
          "}", "",
          "template <typename Object>",
          "std::unique_ptr<EventT> makeDefault()",
          "{",
          "    return std::make_unique<Object>();",
          "}", ""]
    entries = []
    for eid in range(DECODER_COUNT):
        if eid in events:
            entries.append(f"&decodeAs<{events[eid].name}>")
            continue
        name = names_by_id.get(eid)
        if name is None:
            raise SchemaError(f"EventId has no member {eid}")
        fn = f"unavailable{eid}"
        if name.startswith("k"):
            message = f"Event class for ID {name} is not implemented"
            c += [f"std::unique_ptr<EventT> {fn}(std::span<const uint8_t>)",
                  "{", f'    throw common::Exception("{message}");', "}", ""]
        else:
            message = f"The event class of {name} (id {eid}) is not yet available in this build"
            c += [f"std::unique_ptr<EventT> {fn}(std::span<const uint8_t>)",
                  "{", f'    throw common::StateError("{message}");', "}", ""]
        entries.append(f"&{fn}")
    c += ["} // namespace", ""]
    c += ["const std::array<Decoder, kDecoderCount>& unpackers()", "{",
          "    static const std::array<Decoder, kDecoderCount> table{{"]
    c += [f"        {e}," for e in entries]
    c += ["    }};", "    return table;", "}", ""]
    with_class = ", ".join("true" if eid in events else "false" for eid in range(DECODER_COUNT))
    c += ["bool hasEventClass(int64_t id)", "{",
          f"    static constexpr std::array<bool, kDecoderCount> kHasClass{{{{{with_class}}}}};",
          "    return id >= 0 && static_cast<uint64_t>(id) < kHasClass.size() && kHasClass[static_cast<std::size_t>(id)];",
          "}", ""]
    c += ["std::unique_ptr<EventT> decodeEvent(int64_t id, std::span<const uint8_t> bytes)", "{",
          "    const auto& table = unpackers();",
          "    if (static_cast<uint64_t>(id) >= table.size())",
          '        throw common::IndexError("index", id, static_cast<int64_t>(table.size()));',
          "    return table[static_cast<std::size_t>(id)](bytes);", "}", ""]
    all_events = sorted((schema.event_id(t), t) for t in schema.tables.values() if t.is_event)
    c += ["const std::vector<EventTypeInfo>& eventTypes()", "{",
          "    static const std::vector<EventTypeInfo> types{"]
    for eid, t in all_events:
        decode = f"&decodeAs<{t.name}>" if 0 <= eid < DECODER_COUNT else "nullptr"
        c.append(f'        {{EventId::{t.fields[0].default}, "{t.name}", {t.slot_count}, '
                 f'&makeDefault<{t.name}T>, {decode}}},')
    c += ["    };", "    return types;", "}", ""]

    c += ["const std::vector<EventId>* expectedAnswers(EventId request)", "{",
          "    static const std::vector<std::pair<EventId, std::vector<EventId>>> table{"]
    for eid, t in all_events:
        if "expects" not in t.attributes:
            continue
        answers = t.attributes["expects"].split()
        for a in answers:
            if a not in schema.event_ids:
                raise SchemaError(f"{t.name}: expected answer {a} is not an EventId member")
        listed = ", ".join(f"EventId::{a}" for a in answers)
        c.append(f"        {{EventId::{t.fields[0].default}, {{{listed}}}}},")
    c += ["    };",
          "    const auto it = std::find_if(table.begin(), table.end(),",
          "                                 [request](const auto& entry) { return entry.first == request; });",
          "    return it == table.end() ? nullptr : &it->second;", "}", ""]
    c += [f"}} // namespace {NAMESPACE}"]
    write(os.path.join(outdir, "unpacker_generated.cpp"), c)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    try:
        files = load(args.files)
        schema = Schema(files)
        os.makedirs(args.out, exist_ok=True)
        for sf in files:
            emit_file(schema, sf, args.out)
        emit_unpacker(schema, args.out)
    except SchemaError as error:
        print(f"fbgen: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
