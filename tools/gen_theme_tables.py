#!/usr/bin/env python3
"""Generates the theme records and the value tables of the base, light and dark themes.

Usage:
    gen_theme_tables.py MODEL.md DARK.md LIGHT.md DARK_BUTTONS.md LIGHT_BUTTONS.md OUT_DIR [CHANGES.md]

MODEL.md declares the style records (fields, types, defaults) and the base theme's tables;
LIGHT.md holds the light theme's plain fields and style tables, LIGHT_BUTTONS.md the light
button table (which is also the base button table), DARK.md the dark theme's fields and style
tables and DARK_BUTTONS.md the dark button table. The files name the record fields in their
own words; every one of them is mapped onto the model's declaration by position, and the run
fails when a record's field count differs from the declaration.

CHANGES.md (tools/data/theme_changes.md) sets values that differ from the documents: each row of
its table names a theme, a record (or "plain" for a plain field), a variant/state key, a field,
the value the documents give and the value to use. The run fails when the documents give another
value than the row says, so a change is never carried over to a value it was not made for.

Writes into OUT_DIR:
    ThemeData.h             record types, variant and state types, the theme's plain fields
    ThemeTablesBase.cpp     kv::Theme: plain field values, style tables, button table
    ThemeTablesLight.cpp    kv::ThemeLight: its fields and tables (as differences from the base)
    ThemeTablesDark.cpp     kv::ThemeDark: its fields, style tables and button table

A cell that names a theme field (or a colour derived from one with brighter or darker) becomes
that expression in the code; the value the document gives for it is checked against the value
the expression yields, in single precision as juce::Colour computes it.
"""

import collections
import re
import struct
import sys
import time

# ------------------------------------------------------------------------------------------------
# Markdown reading


class Table:
    def __init__(self, header, rows, context):
        self.header = header
        self.rows = rows
        self.context = context      # paragraphs before the table, nearest last


class Section:
    def __init__(self, title, text):
        self.title = title
        self.text = text
        self.tables = []
        self.paragraphs = []        # (index, text) of every non-table line, in order
        para_before = []
        lines = text.split("\n")
        i = 0
        while i < len(lines):
            line = lines[i]
            if line.startswith("|"):
                block = []
                while i < len(lines) and lines[i].startswith("|"):
                    block.append(lines[i])
                    i += 1
                cells = [split_row(b) for b in block]
                header, body = cells[0], [c for c in cells[2:]]
                self.tables.append(Table(header, body, list(para_before)))
                continue
            if line.strip():
                para_before.append(line.strip())
                self.paragraphs.append(line.strip())
            i += 1


def split_row(line):
    parts = line.strip().strip("|").split("|")
    return [p.strip() for p in parts]


class Document:
    """A markdown file as its level-one sections, found by the start of their titles."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.sections = []
        for chunk in re.split(r"^# ", text, flags=re.M)[1:]:
            heading, _, body = chunk.partition("\n")
            title = re.sub(r"^[\w ]*?\d+(?:\.\d+)*:? ", "", heading).strip()
            self.sections.append(Section(title, body))

    def all(self, *starts):
        return [s for s in self.sections if s.title.startswith(starts)]

    def __getitem__(self, start):
        found = self.all(start)
        if len(found) != 1:
            fail("expected one section titled '%s...', found %d" % (start, len(found)))
        return found[0]


def fail(message):
    sys.exit("gen_theme_tables: " + message)


def ticked(text):
    return re.findall(r"`([A-Za-z_][\w]*)`", text)


def names_at_depth0(text, stop_at_sentence=False):
    """Backticked plain names outside any parentheses, in order (up to the first sentence end)."""
    names, depth, i = [], 0, 0
    while i < len(text):
        c = text[i]
        if stop_at_sentence and depth == 0 and text.startswith(". ", i):
            break
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "`":
            j = text.index("`", i + 1)
            word = text[i + 1:j]
            if depth == 0 and re.fullmatch(r"[A-Za-z_]\w*", word):
                names.append(word)
            i = j
        i += 1
    return names


# ------------------------------------------------------------------------------------------------
# Values
#
# A value is a tuple: ("b", bool), ("i", int), ("f", float), ("c", argb), ("s", str),
# ("font", member), ("ref", field) or ("derived", field, ((op, amount), ...)).

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def colour_op(argb, op, amount):
    k = f32(1.0 / f32(1.0 + f32(amount)))
    a = (argb >> 24) & 0xff
    out = []
    for shift in (16, 8, 0):
        x = (argb >> shift) & 0xff
        if op == "darker":
            y = int(f32(k * float(x)))
        else:
            y = int(f32(255.0 - f32(k * float(255 - x))))
        out.append(y & 0xff)
    return (a << 24) | (out[0] << 16) | (out[1] << 8) | out[2]


def float_text(x):
    text = repr(float(x))
    return text + "f"


def cpp(value):
    kind = value[0]
    if kind == "b":
        return "true" if value[1] else "false"
    if kind == "i":
        return str(value[1])
    if kind == "f":
        return float_text(value[1])
    if kind == "c":
        return "juce::Colour (0x%08x)" % value[1]
    if kind == "s":
        return "\"%s\"" % value[1]
    if kind == "font":
        return "Fonts::%s" % value[1]
    if kind == "ref":
        return value[1]
    if kind == "derived":
        expr = value[1]
        for op, amount in value[2]:
            expr += ".%s (%s)" % (op, float_text(amount))
        return expr
    fail("unknown value " + repr(value))


def same(a, b):
    if a[0] == "f" and b[0] == "f":
        return f32(a[1]) == f32(b[1])
    return cpp(a) == cpp(b)


NUMBER = r"[-−]?\d+(?:\.\d+)?"


def number(text):
    m = re.search(NUMBER, text)
    if not m:
        return None
    return float(m.group(0).replace("−", "-"))


def parse_plain(cell, ftype):
    """A literal cell of a field of type ftype; None when the cell is empty."""
    cell = cell.replace("**", "").strip()
    if cell == "":
        return None
    if ftype == "bool":
        word = cell.split()[0].lower()
        if word in ("true", "yes"):
            return ("b", True)
        if word in ("false", "no"):
            return ("b", False)
        fail("not a flag: " + cell)
    if ftype == "int":
        m = re.search(r"-?\d+", cell)
        if not m:
            fail("not an integer: " + cell)
        return ("i", int(m.group(0)))
    if ftype == "float":
        x = number(cell)
        if x is None:
            fail("not a number: " + cell)
        return ("f", x)
    if ftype == "colour":
        m = re.search(r"0x([0-9a-fA-F]{8})", cell)
        if not m:
            fail("not a colour: " + cell)
        return ("c", int(m.group(1), 16))
    if ftype == "string":
        m = re.search(r'"([^"]*)"', cell)
        if not m:
            fail("not a text: " + cell)
        return ("s", m.group(1))
    if ftype == "font":
        m = re.search(r"kv::Fonts::(\w+)", cell)
        if m:
            return ("font", m.group(1))
        if cell.startswith("regular mono"):
            return ("font", "robotoMonoRegular")
        if cell.startswith("semibold mono"):
            return ("font", "robotoMonoSemiBold")
        fail("not a font: " + cell)
    fail("unknown type " + ftype)


# ------------------------------------------------------------------------------------------------
# Record declarations (from the model document)

RECORDS = [
    # (record, kind name, section declaring it, map name, levels)
    ("ButtonProps", "Button", "Button style record", "buttons", 2),
    ("PanelProps", "Panel", "Panel, dialog, spinner and tooltip", "panels", 1),
    ("DialogProps", "Dialog", "Panel, dialog, spinner and tooltip", "dialogs", 1),
    ("SpinnerProps", "Spinner", "Panel, dialog, spinner and tooltip", "spinners", 1),
    ("TooltipProps", "Tooltip", "Panel, dialog, spinner and tooltip", None, 0),
    ("TextFieldProps", "TextField", "Text field style record", "textFields", 2),
    ("ScrollbarProps", "Scrollbar", "List and scrollbar style records", "scrollbars", 2),
    ("ListProps", "List", "List and scrollbar style records", "lists", 1),
    ("ListScrollableProps", "ListScrollable", "List and scrollbar style records", "scrollableLists", 1),
    ("SelectProps", "Select", "Drop-down style records", "selects", 2),
    ("SearchableSelectProps", "SearchableSelect", "Drop-down style records", "searchableSelects", 2),
    ("ListFilterProps", "ListFilter", "Drop-down style records", "listFilters", 1),
    ("IconGridProps", "IconGrid", "Icon grid and icon picker style records", "iconGrids", 1),
    ("IconGridFilterProps", "IconGridFilter", "Icon grid and icon picker style records", "iconGridFilters", 1),
    ("IconPickerProps", "IconPicker", "Icon grid and icon picker style records", "iconPickers", 2),
    ("IconGridScrollableProps", "IconGridScrollable", "Icon grid and icon picker style records", "scrollableIconGrids", 1),
    ("KnobProps", "Knob", "Knob style record", "knobs", 2),
    ("ColorGridProps", "ColorGrid", "Colour grid and colour picker style records", "colorGrids", 1),
    ("ColorPickerProps", "ColorPicker", "Colour grid and colour picker style records", "colorPickers", 2),
]

VARIANT_TYPES = {
    "buttons": ("ButtonVariant", "ButtonState"), "panels": ("PanelVariant", None),
    "dialogs": ("DialogVariant", None), "spinners": ("SpinnerVariant", None),
    "textFields": ("TextFieldVariant", "TextFieldState"),
    "scrollbars": ("ScrollbarVariant", "ScrollbarState"), "lists": ("ListVariant", None),
    "scrollableLists": ("ListScrollableVariant", None),
    "selects": ("SelectVariant", "SelectState"),
    "searchableSelects": ("SearchableSelectVariant", "SearchableSelectState"),
    "listFilters": ("ListFilterVariant", None), "iconGrids": ("IconGridVariant", None),
    "iconGridFilters": ("IconGridFilterVariant", None),
    "iconPickers": ("IconPickerVariant", "IconPickerState"),
    "scrollableIconGrids": ("IconGridScrollableVariant", None),
    "knobs": ("KnobVariant", "KnobState"), "colorGrids": ("ColorGridVariant", None),
    "colorPickers": ("ColorPickerVariant", "ColorPickerState"),
}


class Field:
    def __init__(self, name, ftype, default, meaning):
        self.name = name
        self.ftype = ftype
        self.default = default
        self.meaning = meaning


def field_type(text):
    t = text.replace("`", "")
    if "String" in t:
        return "string"
    if "Font" in t:
        return "font"
    if "Colour" in t:
        return "colour"
    if t.startswith("bool"):
        return "bool"
    if t.startswith("float"):
        return "float"
    if t.startswith("int") or "Justification" in t:
        return "int"
    fail("unknown field type " + text)


def clean_meaning(text):
    # Cross references ("Word 1.23", "(Words 1.2 and 1.3)") mean nothing in the code.
    ref = r"[A-Z][a-z]+s? \d+\.\d+(?:(?:, | and )\d+\.\d+)*"
    text = re.sub(r"\s*\((?:see )?" + ref + r"\)", "", text)
    text = re.sub(r",? " + ref + r"(?=\))", "", text)
    text = re.sub(r",? (?:in|of|see|by) " + ref, "", text)
    text = text.replace("`", "").replace("\u2212", "-")
    if re.search(r"\b[A-Z][a-z]+s? \d+\.\d+", text):
        fail("a meaning still holds a cross reference: " + text)
    return text.strip()


def record_table(part, kind_name):
    for t in part.tables:
        if not t.rows or t.header[0] != "Field":
            continue
        first = t.rows[0]
        if first[0] == "`kind`" and ('"%s"' % kind_name) in " ".join(first):
            return t
    return None


def declare_records(model):
    records = collections.OrderedDict()
    for rec, kind, title, _, _ in RECORDS:
        part = model[title]
        fields = []
        if rec == "SearchableSelectProps":
            fields = [Field(f.name, f.ftype, f.default, f.meaning) for f in records["SelectProps"]]
            fields[0] = Field("kind", "string", ("s", kind), "kind name")
        elif rec == "IconGridScrollableProps":
            m = re.search(r"IconGridScrollableProps`, fields in order: (.*?)\. These", part.text)
            for name, typ, val in re.findall(r"`(\w+)` \(`?([\w:]+)`?, ([^)]*)\)", m.group(1)):
                ftype = field_type(typ)
                fields.append(Field(name, ftype, parse_plain(val, ftype), "carried by the themes; read by no widget"))
        else:
            table = record_table(part, kind)
            if table is None:
                fail("no declaration of " + rec)
            cols = [h.lower() for h in table.header]
            ti = cols.index("type")
            di = cols.index("default") if "default" in cols else cols.index("constructor value")
            mi = cols.index("meaning")
            for row in table.rows:
                name = ticked(row[0])[0]
                ftype = field_type(row[ti])
                fields.append(Field(name, ftype, parse_plain(row[di], ftype), clean_meaning(row[mi])))
                if rec == "ButtonProps" and name == "drawBackground":
                    fields.append(Field("spareFlag", "bool", ("b", False), "stored and copied; read by no widget"))
        if fields[0].name != "kind":
            fail(rec + " does not start with its kind name")
        records[rec] = fields
    return records


# ------------------------------------------------------------------------------------------------
# The theme's plain fields

# The light document's names where the model names the field otherwise.
PLAIN_RENAMES = {
    "fontSize1": "titleFontSize", "depth": "lineWidth", "spareSize": "sizeScale",
    "regularFont": "fontRegular", "boldFont": "fontBold",
    "backgroundColour5": "background5Colour", "backgroundColour6": "background6Colour",
    "backgroundColour7": "background7Colour", "backgroundColour1": "background1Colour",
    "backgroundColour2": "background2Colour", "backgroundColour3": "background3Colour",
    "gridBackgroundColour": "pageBoxColour", "pageBoxColour0": "pageBoxTextColour",
    "pageBoxColour1": "pageBoxSelectedTextColour", "pageBoxColour2": "groupButtonColour",
    "stopBoxActiveColour": "groupButtonActiveColour", "padErrorColour": "padSecondaryColour",
    "captionColour": "hintTextColour", "waveformGridColour": "waveformColour",
    "waveformPlayheadColour": "dimColour", "waveformColour": "waveformLineColour",
    "sectionColour": "sectionFillColour", "barColour": "timelineBarColour",
    "barTextColour": "timelineTextColour", "gridStripeColour": "timelineStripeColour",
    "gridLineColour": "timelineGridLineColour", "dropTargetColour": "dragHighlightColour",
    "dragSelectionColour": "timelineRulerColour", "displayColour": "barBackgroundColour",
    "explorerLabelColour": "explorerBorderColour", "previewPlaceholderColour": "fileRowColour",
    "explorerWaveformBackgroundColour": "previewBackgroundColour",
    "folderSelectionColour": "folderRowSelectedColour",
    "itemSelectionColour": "fileRowSelectedColour", "badgeTextColour": "filterBarColour",
}

GREY_NAMES = ["grey%02X" % (i * 0x11) for i in range(16)]


class Plain:
    """The 107 plain fields: name in code, type, light value, use."""

    def __init__(self):
        self.fields = []            # (cname, ftype, value, use)
        self.by_light_name = {}     # light document name -> cname
        self.colour_cnames = []     # the 84 named colours in order, as code expressions

    def add(self, light_name, ftype, value, use):
        cname = PLAIN_RENAMES.get(light_name, light_name)
        if light_name in GREY_NAMES:
            cname = "grays[%d]" % GREY_NAMES.index(light_name)
        self.by_light_name[light_name] = cname
        self.fields.append((cname, ftype, value, use))
        if ftype == "colour":
            self.colour_cnames.append(cname)

    def value_of(self, cname):
        for n, _, v, _ in self.fields:
            if n == cname:
                return v
        fail("no plain field " + cname)


def read_light_plain(light, model):
    part = light["Light theme identity"]
    plain = Plain()
    tables = [t for t in part.tables if t.header[:2] == ["#", "field"]]
    rows = []
    for t in tables:
        for row in t.rows:
            rows.append((int(row[0]), t.header, row))
    rows.sort()
    expected = 1
    for no, header, row in rows:
        if no == 22:
            fail("the grey ramp is expected in prose")
        if no != expected:
            if expected == 22 and no == 38:
                for i, g in enumerate(GREY_NAMES):
                    use = "grey ramp step %d of 16, black to white" % (i + 1)
                    plain.add(g, "colour", ("c", 0xff000000 + i * 0x111111), use)
                expected = 38
            else:
                fail("light field %d out of sequence" % no)
        name = ticked(row[1])[0]
        if no == 106:
            expected += 1
            continue                                # padColours: built in code from the palette
        if no == 107:
            expected += 1
            continue                                # backgrounds: built in code
        cols = [h.lower() for h in header]
        use = clean_meaning(row[-1])
        if "copy of" in cols:
            plain.add(name, "font", parse_plain(row[cols.index("copy of")], "font"), use)
        elif "type" in cols:
            typ = row[cols.index("type")]
            if "String" in typ:
                plain.add(name, "string", None, use)
            elif typ == "int":
                plain.add(name, "int", None, use)
            else:
                plain.add(name, "float", parse_plain(row[cols.index("light value")], "float"), use)
        else:
            plain.add(name, "colour", parse_plain(row[cols.index("light value")], "colour"), use)
        expected += 1
    if expected != 108 or len(plain.fields) != 105:
        fail("expected 107 plain fields, read %d" % (len(plain.fields) + 2))
    if len(plain.colour_cnames) != 84:
        fail("expected 84 named colours")

    # Pad display colour 0.
    pad = [t for t in part.tables if t.header[:2] == ["index", "+0"]][0]
    plain.pad0_light = parse_plain(pad.rows[0][1], "colour")[1]
    count = sum(1 for r in pad.rows for c in r[1:] if c)
    if count != 53:
        fail("expected 53 light pad colours, read %d" % count)

    # Cross-check against the model's base values.
    base = [t for t in model["Theme model"].tables if t.header[:3] == ["Field", "Type", "Base value"]][0]
    checked = 0
    for row in base.rows:
        name = ticked(row[0])[0]
        ftype = {"float": "float", "juce::Colour": "colour"}.get(row[1])
        if ftype is None:
            continue
        if name == "grays":
            continue
        if name not in [f[0] for f in plain.fields]:
            fail("model field %s has no light counterpart" % name)
        if not same(plain.value_of(name), parse_plain(row[2], ftype)):
            fail("model and light values of %s differ" % name)
        checked += 1
    if checked != 50:
        fail("expected 50 model values to check, checked %d" % checked)
    return plain


def read_dark_plain(dark, plain):
    part = dark["Dark theme: identity"]
    values = {}
    ident = [t for t in part.tables if t.header == ["Field", "Value"]][0]
    sizes = None
    for row in ident.rows:
        if row[0].startswith("font sizes"):
            sizes = [float(x) for x in re.findall(NUMBER, row[1].split("(")[0])]
    floats = [f for f in plain.fields if f[1] == "float"]
    if sizes is None or len(sizes) != len(floats):
        fail("dark font sizes do not match the declaration")
    for (cname, _, _, _), x in zip(floats, sizes):
        values[cname] = ("f", x)
    fonts_para = [p for p in part.paragraphs if p.startswith("Fonts, in declaration order")][0]
    fonts = re.findall(r"kv::Fonts::(\w+)", fonts_para)
    font_fields = [f for f in plain.fields if f[1] == "font"]
    if len(fonts) != len(font_fields):
        fail("dark fonts do not match the declaration")
    for (cname, _, _, _), member in zip(font_fields, fonts):
        values[cname] = ("font", member)
    colours = [t for t in part.tables if t.header[:2] == ["No.", "Colour"]][0]
    seen = 16
    for i in range(16):
        values[plain.colour_cnames[i]] = ("c", 0xff000000 + i * 0x111111)
    for row in colours.rows:
        no = int(row[0])
        if no != seen + 1:
            fail("dark colour %d out of sequence" % no)
        seen = no
        values[plain.colour_cnames[no - 1]] = parse_plain(row[1], "colour")
    if seen != 84:
        fail("expected 84 dark colours")
    pad = [t for t in part.tables if t.header[:3] == ["Index", "Palette entry", "Colour"]][0]
    entries = {}
    for row in pad.rows:
        for k in (0, 3):
            if row[k]:
                entries[int(row[k])] = parse_plain(row[k + 2], "colour")[1]
    if sorted(entries) != list(range(53)):
        fail("expected 53 dark pad colours")
    values["pad0"] = entries[0]
    return values


# ------------------------------------------------------------------------------------------------
# Resolved tables: {key: {field: value}} with key (variant,) or (variant, state)


class Source:
    """Reads values for one theme, resolving field names through a name list."""

    def __init__(self, records, names):
        self.records = records
        self.names = names              # record -> {document name: model name}

    def fields(self, rec):
        return self.records[rec]

    def ftype(self, rec, name):
        for f in self.records[rec]:
            if f.name == name:
                return f.ftype
        fail("%s has no field %s" % (rec, name))

    def model_name(self, rec, doc_name):
        mapping = self.names.get(rec)
        if mapping is None:
            return doc_name
        if doc_name not in mapping:
            fail("%s has no field named %s" % (rec, doc_name))
        return mapping[doc_name]


def positional_names(records, rec, doc_names, who):
    model = [f.name for f in records[rec]]
    if len(doc_names) != len(model):
        fail("%s declares %d fields of %s, the model %d" % (who, len(doc_names), rec, len(model)))
    return dict(zip(doc_names, model))


def light_names(light, records):
    """Field names of the light document, by declaration position."""
    part = light["Services of Theme model"]
    names = {}
    for rec, _, _, _, _ in RECORDS:
        if rec in ("ButtonProps", "TooltipProps"):
            continue
        key = "`kv::Theme::%s`" % rec
        bullet = [l for l in part.text.split("\n") if l.startswith("- " + key)]
        if not bullet:
            fail("the light document does not declare " + rec)
        text = bullet[0]
        if rec == "SearchableSelectProps":
            names[rec] = names["SelectProps"]
            continue
        doc = names_at_depth0(text[text.index("`kind`"):], stop_at_sentence=True)
        names[rec] = positional_names(records, rec, doc, "the light document")
    return names


def bullet_names(part, rec):
    lines = part.text.split("\n")
    start = [i for i, l in enumerate(lines) if l.startswith("- `kv::Theme::%s`" % rec)][0]
    doc = []
    for l in lines[start + 1:]:
        if not l.startswith("  - "):
            break
        head = l[4:]
        cut = head.find(": ")
        doc += names_at_depth0(head[:cut] if cut >= 0 else head)
    return doc


def button_names(doc, records, who):
    return {"ButtonProps": positional_names(records, "ButtonProps", bullet_names(doc["Services of Theme model"], "ButtonProps"), who)}


# ------------------------------------------------------------------------------------------------
# Reading the model's base tables

MODEL_ONE_LEVEL = [
    ("Panel.", "PanelProps"), ("Busy indicator", "SpinnerProps"), ("Colour grid", "ColorGridProps"),
    ("Icon grid.", "IconGridProps"), ("Icon grid with search row", "IconGridFilterProps"),
    ("Dialog frame", "DialogProps"), ("List.", "ListProps"), ("Scrollable list.", "ListScrollableProps"),
    ("Filterable list", "ListFilterProps"), ("Scrollable icon grid", "IconGridScrollableProps"),
    ("Tooltip style", "TooltipProps"),
]


class Resolver:
    """Turns a cell into a value: literals, theme fields and derivations."""

    def __init__(self, plain, theme_values, aliases):
        self.plain = plain
        self.theme_values = theme_values        # cname -> value of this theme's plain field
        self.aliases = aliases                  # document name -> cname

    def field_value(self, cname):
        v = self.theme_values.get(cname)
        if v is None:
            v = self.plain.value_of(cname)
        return v

    def resolve(self, cell, ftype, default_amount=None):
        text = cell.replace("**", "").strip()
        if text == "":
            return None
        ref = None
        m = re.search(r"`grays` entry (\d+)", text)
        if m:
            ref = "grays[%d]" % int(m.group(1))
        else:
            for name in ticked(text):
                if name in self.aliases:
                    ref = self.aliases[name]
                    break
        if ref is None and re.search(r"\baccent\b", text) and re.search(r"darker|brighter", text):
            ref = "accentColour"
        if ref is None:
            return parse_plain(text, ftype)
        ops = []
        for op, amount in re.findall(r"(darker|darkened|brighter|brightened)(?: by)? ?(\d+(?:\.\d+)?)?", text):
            op = "darker" if op.startswith("dark") else "brighter"
            if amount == "":
                if default_amount is None:
                    fail("no amount for " + text)
                amount = default_amount
            ops.append((op, float(amount)))
        base = self.field_value(ref)
        if ftype == "float":
            if ops:
                fail("a size cannot be derived: " + text)
            check = number(re.sub(r"`[^`]*`", "", text))
            if check is not None and f32(check) != f32(base[1]):
                fail("%s is %s, the document says %s" % (ref, base[1], check))
            return ("ref", ref)
        value = base[1]
        for op, amount in ops:
            value = colour_op(value, op, amount)
        m = re.search(r"0x([0-9a-fA-F]{8})", text)
        if m and int(m.group(1), 16) != value:
            fail("%s gives 0x%08x, the document says %s" % (text, value, m.group(0)))
        if not ops:
            return ("ref", ref)
        return ("derived", ref, tuple(ops))


def read_model_tables(model, records, resolver):
    tables = {}
    p111 = model["Base theme styles of panels"]
    for caption, rec in MODEL_ONE_LEVEL:
        table = None
        for t in p111.tables:
            if t.context and t.context[-1].startswith("*" + caption) or \
               (len(t.context) > 1 and t.context[-2].startswith("*" + caption) and t.context[-1].startswith("An empty cell")):
                table = t
                break
        if table is None:
            fail("no base table " + caption)
        out = {}
        variants = [int(h) for h in table.header[1:]]
        src = Source(records, {})
        for row in table.rows:
            name = ticked(row[0])[0]
            ftype = src.ftype(rec, name)
            for v, cell in zip(variants, row[1:]):
                val = resolver.resolve(cell, ftype)
                if val is None:
                    continue
                out.setdefault((v,), {})[name] = val
        fill_from_variant0(out, records[rec], rec)
        tables[rec] = out

    def states_table(t, rec, variant, out):
        states = [int(h.split()[-1]) for h in t.header[1:]]
        for row in t.rows:
            name = ticked(row[0])[0]
            ftype = Source(records, {}).ftype(rec, name)
            for s, cell in zip(states, row[1:]):
                val = resolver.resolve(cell, ftype)
                if val is not None:
                    out.setdefault((variant, s), {})[name] = val

    def variants_table(t, rec, out, states):
        variants = [int(h.split()[-1]) for h in t.header[1:]]
        for row in t.rows:
            name = ticked(row[0])[0]
            ftype = Source(records, {}).ftype(rec, name)
            for v, cell in zip(variants, row[1:]):
                if not cell:
                    continue
                m = re.match(r"state (\d+): (.*)", cell)
                only = [int(m.group(1))] if m else states
                val = resolver.resolve(m.group(2) if m else cell, ftype)
                for s in only:
                    out.setdefault((v, s), {})[name] = val

    for title, caption, rec in [("Base theme styles of the scrollbar", "Scrollbar.", "ScrollbarProps"),
                              ("Base theme styles of the scrollbar", "Drop-down field", "SelectProps"),
                              ("Base theme styles of the scrollbar", "Searchable drop-down field", "SearchableSelectProps"),
                              ("Base theme styles of the scrollbar", "Text field.", "TextFieldProps"),
                              ("Base theme styles of the colour picker", "Colour picker field", "ColorPickerProps"),
                              ("Base theme styles of the colour picker", "Icon picker field", "IconPickerProps"),
                              ("Base theme styles of the colour picker", "Knob.", "KnobProps")]:
        part = model[title]
        out = {}
        found = False
        for t in part.tables:
            caps = [c for c in t.context if c.startswith("*")]
            if not caps or not caps[-1].startswith("*" + caption):
                continue
            found = True
            if t.header[1].startswith("State"):
                states_table(t, rec, 0, out)
            elif t.header[1].startswith("Variant"):
                states = sorted({k[1] for k in out})
                variants_table(t, rec, out, states)
        if not found:
            fail("no base table " + caption)
        fill_two_level(out, records[rec], rec)
        tables[rec] = out
    return tables


def fill_from_variant0(out, fields, rec):
    """One-level: every variant starts as variant 0; variant 0 must be complete."""
    v0 = out[(0,)]
    for f in fields[1:]:
        if f.name not in v0:
            fail("%s variant 0 lacks %s" % (rec, f.name))
    for key in out:
        if key != (0,):
            out[key] = dict(v0, **out[key])


def fill_two_level(out, fields, rec):
    """Two-level: state s of variant 0 starts as state 0; other variants as variant 0."""
    states = sorted({k[1] for k in out if k[0] == 0})
    s0 = out[(0, 0)]
    for f in fields[1:]:
        if f.name not in s0:
            fail("%s (0, 0) lacks %s" % (rec, f.name))
    for s in states:
        out[(0, s)] = dict(s0, **out.get((0, s), {}))
    for key in list(out):
        if key[0] != 0:
            out[key] = dict(out[(0, key[1])], **out[key])
    for v in {k[0] for k in out}:
        for s in states:
            if (v, s) not in out:
                out[(v, s)] = dict(out[(0, s)])


# ------------------------------------------------------------------------------------------------
# Reading the light document's style tables


def prose_values(text, src, rec, resolver, default_amount=None):
    """'`field` value, `field` value' lists; values end at the next ', `' or the end."""
    out = []
    for name, cell in re.findall(r"`(\w+)` (.+?)(?=, `\w+` |; `\w+` |\.(?: |$)|$)", text):
        model_name = src.model_name(rec, name)
        out.append((model_name, resolver.resolve(cell, src.ftype(rec, model_name), default_amount)))
    return out


def read_light_tables(light, records, resolver, names):
    src = Source(records, names)
    tables = {}
    # Panels, spinner, dialog
    p = light["Light panel, spinner and dialog"]
    for rec, first in [("PanelProps", "Values of `panels`"), ("SpinnerProps", "Values of `spinners`"),
                       ("DialogProps", "Values of `dialogs`")]:
        t = [t for t in p.tables if t.context[-1].startswith(first)][0]
        v0 = {}
        for row in t.rows:
            name = src.model_name(rec, ticked(row[0])[0])
            if name == "kind":
                continue
            v0[name] = resolver.resolve(row[1], src.ftype(rec, name))
        out = {(0,): v0}
        if rec == "PanelProps":
            vt = [t for t in p.tables if t.header[:2] == ["Variant", "Fields set after the copy"]][0]
            for row in vt.rows:
                out[(int(row[0]),)] = dict(prose_values(row[1], src, rec, resolver))
        fill_from_variant0(out, records[rec], rec)
        tables[rec] = out

    # Lists and grids
    p = light["Light list and grid"]
    for rec, first in [("ListProps", "Values of `lists`"), ("ListScrollableProps", "Values of `listScrollables`"),
                       ("IconGridProps", "Values of `iconGrids`")]:
        t = [t for t in p.tables if t.context[-1].startswith(first)][0]
        variants = [int(h) for h in t.header[1:]]
        out = {}
        for row in t.rows:
            name = src.model_name(rec, ticked(row[0])[0])
            if name == "kind":
                continue
            for v, cell in zip(variants, row[1:]):
                out.setdefault((v,), {})[name] = resolver.resolve(cell, src.ftype(rec, name))
        fill_from_variant0(out, records[rec], rec)
        tables[rec] = out
    for rec, first in [("ListFilterProps", "Values of `listFilters`, variant 0: "),
                       ("IconGridFilterProps", "Values of `iconGridFilters`, variant 0: "),
                       ("ColorGridProps", "Values of `colorGrids`, variant 0: ")]:
        para = [x for x in p.paragraphs if x.startswith(first)][0]
        v0 = dict((n, v) for n, v in prose_values(para[len(first):], src, rec, resolver) if n != "kind")
        out = {(0,): v0}
        fill_from_variant0(out, records[rec], rec)
        tables[rec] = out
    para = [x for x in p.paragraphs if x.startswith("Values of `iconGridScrollables`")][0]
    m = re.match(r".*?variant 0 has (.*?); variant 1 is a copy of variant 0 with (.*)$", para)
    rec = "IconGridScrollableProps"
    v0 = dict((n, v) for n, v in prose_values(m.group(1), src, rec, resolver) if n != "kind")
    v1 = dict(prose_values(m.group(2).replace(" and ", ", "), src, rec, resolver))
    out = {(0,): v0, (1,): v1}
    fill_from_variant0(out, records[rec], rec)
    tables[rec] = out

    # Scrollbar
    p = light["Light scrollbar"]
    rec = "ScrollbarProps"
    t = [t for t in p.tables if t.header[:2] == ["field", "variant 0"]][0]
    out = {}
    for row in t.rows:
        m = re.match(r"`(\w+)`(?:, state (\d+))?", row[0])
        name = src.model_name(rec, m.group(1))
        if name == "kind":
            continue
        states = [int(m.group(2))] if m.group(2) else [0, 1, 2]
        for v, cell in enumerate(row[1:]):
            val = resolver.resolve(cell, src.ftype(rec, name))
            for s in states:
                out.setdefault((v, s), {})[name] = val
    tables[rec] = out

    # Knob
    p = light["Light knob"]
    rec = "KnobProps"
    out = {}
    for t in p.tables:
        if t.header[:2] != ["field", "variant 0"]:
            continue
        for row in t.rows:
            m = re.match(r"`(\w+)`(?:, state (\d+))?", row[0])
            name = src.model_name(rec, m.group(1))
            if name == "kind":
                continue
            states = [int(m.group(2))] if m.group(2) else [0, 1]
            for v, cell in enumerate(row[1:]):
                if " / " in cell:
                    pair = cell.split(" / ")
                    for s in (0, 1):
                        out.setdefault((v, s), {})[name] = resolver.resolve(pair[s], src.ftype(rec, name))
                    continue
                val = resolver.resolve(cell, src.ftype(rec, name))
                for s in states:
                    out.setdefault((v, s), {})[name] = val
    tables[rec] = out

    # Drop-downs, text field, pickers: a table of common values and tables by state or variant.
    def common_and_columns(part, rec, kind_filter, column_kind, keys, default_amount):
        out = {}
        for t in part.tables:
            head = t.header
            if head[0] not in ("Field",):
                continue
            if head[1] == "Value":
                if kind_filter and not any(kind_filter in " ".join(r) for r in t.rows[:1]) and \
                   not t.context[-1].startswith("Values common to all three states of variant 0 of `%s`" % kind_filter.strip('"')):
                    continue
                for row in t.rows:
                    for doc in ticked(row[0]):
                        name = src.model_name(rec, doc)
                        if name == "kind":
                            continue
                        val = resolver.resolve(row[1], src.ftype(rec, name), default_amount)
                        for key in keys:
                            out.setdefault(key, {})[name] = val
            else:
                yield_cols = column_kind(t)
                if yield_cols is None:
                    continue
                for row in t.rows:
                    for doc in ticked(row[0]):
                        name = src.model_name(rec, doc)
                        for key_list, cell in zip(yield_cols, row[1:]):
                            val = resolver.resolve(cell, src.ftype(rec, name), default_amount)
                            for key in key_list:
                                out.setdefault(key, {})[name] = val
        return out

    p = light["Light drop-down"]
    for rec, table_name in [("SelectProps", "selects"), ("SearchableSelectProps", "searchableSelects")]:
        def cols(t):
            if t.header[1:] != ["0 normal", "1 mouse over", "2 disabled"]:
                return None
            return [[(0, 0)], [(0, 1)], [(0, 2)]]
        out = {}
        for t in p.tables:
            if t.header[0] != "Field":
                continue
            if t.header[1] == "Value":
                for row in t.rows:
                    for doc in ticked(row[0]):
                        name = src.model_name(rec, doc)
                        if name == "kind":
                            continue
                        val = resolver.resolve(row[1], src.ftype(rec, name))
                        for s in (0, 1, 2):
                            out.setdefault((0, s), {})[name] = val
            elif cols(t):
                for row in t.rows:
                    for doc in ticked(row[0]):
                        name = src.model_name(rec, doc)
                        for s, cell in enumerate(row[1:]):
                            m = re.search(r"`%s` (0x[0-9a-fA-F]{8})" % table_name, cell)
                            if m:
                                cell = m.group(1)
                            out.setdefault((0, s), {})[name] = resolver.resolve(cell, src.ftype(rec, name), 0.5)
        tables[rec] = out

    p = light["Light text field"]
    rec = "TextFieldProps"
    keys = [(v, s) for v in range(4) for s in range(2)]
    out = {}
    for t in p.tables:
        if t.header[0] != "Field":
            continue
        if t.header[1] == "Value":
            cols = [keys]
        elif t.header[1] == "0 framed":
            cols = [[(v, 0), (v, 1)] for v in range(4)]
        elif t.header[1] == "0 enabled":
            cols = [[(v, s) for v in range(4)] for s in range(2)]
        else:
            continue
        for row in t.rows:
            for doc in ticked(row[0]):
                name = src.model_name(rec, doc)
                if name == "kind":
                    continue
                for key_list, cell in zip(cols, row[1:]):
                    val = resolver.resolve(cell, src.ftype(rec, name))
                    for key in key_list:
                        out.setdefault(key, {})[name] = val
    tables[rec] = out

    p = light["Light colour and icon picker"]
    for rec, member in [("ColorPickerProps", "colorPickers"), ("IconPickerProps", "iconPickers")]:
        out = {}
        for t in p.tables:
            if t.header[0] != "Field" or member not in t.context[-1]:
                continue
            if t.header[1] == "Value":
                cols = [[(0, 0), (0, 1), (0, 2)]]
            else:
                cols = [[(0, 0)], [(0, 1)], [(0, 2)]]
            for row in t.rows:
                for doc in ticked(row[0]):
                    name = src.model_name(rec, doc)
                    if name == "kind":
                        continue
                    for key_list, cell in zip(cols, row[1:]):
                        val = resolver.resolve(cell, src.ftype(rec, name), 0.5)
                        for key in key_list:
                            out.setdefault(key, {})[name] = val
        tables[rec] = out

    for rec in ("ScrollbarProps", "KnobProps", "SelectProps", "SearchableSelectProps",
                "TextFieldProps", "ColorPickerProps", "IconPickerProps"):
        check_complete(tables[rec], records[rec], rec, "light")
    return tables


def check_complete(out, fields, rec, who):
    for key, values in out.items():
        for f in fields[1:]:
            if f.name not in values:
                fail("%s %s %s lacks %s" % (who, rec, key, f.name))


# ------------------------------------------------------------------------------------------------
# Button tables

STATE_WORDS = [("normal", 0), ("mouse over", 1), ("over", 1), ("pressed", 2), ("disabled", 3),
               ("toggled on", 4), ("on", 4)]


def state_of(header):
    h = header.lower()
    m = re.search(r"\((\d)\)", h)
    if m:
        return int(m.group(1))
    for word, s in STATE_WORDS:
        if h == word:
            return s
    return None


def read_buttons(doc, sections, records, names, resolver, who):
    src = Source(records, names)
    rec = "ButtonProps"
    per_variant = collections.OrderedDict()       # variant -> list of (states, field, value)
    for part in sections:
        variant = None
        lines = part.text.split("\n")
        i = 0
        while i < len(lines):
            line = lines[i].strip()
            m = re.match(r"^\*?Variant (\d+)[.:]", line) or re.match(r"^Fields of variant (\d+) ", line)
            if m:
                variant = int(m.group(1))
            if line.startswith("In every state:") and variant is not None:
                for name, val in prose_values(line[len("In every state:"):], src, rec, resolver):
                    per_variant.setdefault(variant, []).append(([0, 1, 2, 3, 4], name, val))
            if line.startswith("|") and variant is not None:
                block = []
                while i < len(lines) and lines[i].startswith("|"):
                    block.append(split_row(lines[i]))
                    i += 1
                header, rows = block[0], block[2:]
                if header[0] != "Field":
                    continue
                if header[1] == "Value":
                    for row in rows:
                        name = src.model_name(rec, ticked(row[0])[0])
                        if name != "kind":
                            per_variant.setdefault(variant, []).append(
                                ([0, 1, 2, 3, 4], name, resolver.resolve(row[1], src.ftype(rec, name))))
                    continue
                cols = [(k, state_of(h)) for k, h in enumerate(header) if state_of(h) is not None]
                if len(cols) != 5:
                    fail("%s: a button table of variant %d has no five states" % (who, variant))
                for row in rows:
                    name = src.model_name(rec, ticked(row[0])[0])
                    for k, s in cols:
                        val = resolver.resolve(row[k], src.ftype(rec, name))
                        per_variant.setdefault(variant, []).append(([s], name, val))
                continue
            i += 1
    if sorted(per_variant) != list(range(29)):
        fail("%s: expected button variants 0 to 28, read %s" % (who, sorted(per_variant)))
    table = {}
    for s in range(5):
        table[(0, s)] = {}
    for states, name, val in per_variant[0]:
        for s in states:
            table[(0, s)][name] = val
    check_complete({k: v for k, v in table.items()}, records[rec], rec, who)
    for v in range(1, 29):
        for s in range(5):
            table[(v, s)] = dict(table[(0, s)])
        for states, name, val in per_variant[v]:
            for s in states:
                table[(v, s)][name] = val
    return table


def dark_variant12_binding(dark_buttons, plain_dark_resolver, table):
    """The dark variant-12 fill reads the theme's panel colour in the states the document names."""
    part = dark_buttons["Dark styles of the tool buttons"]
    m = re.search(r"Variant 12: .*?its `(\w+)` in states ([\d, and]+) is the dark theme's `(\w+)`", part.text)
    if not m:
        fail("the dark variant-12 binding is not where it was")
    field = {"backgroundColour": "fillColour"}.get(m.group(1), m.group(1))
    states = [int(x) for x in re.findall(r"\d+", m.group(2))]
    cname = m.group(3)
    for s in states:
        old = table[(12, s)][field]
        value = plain_dark_resolver.field_value(cname)
        if old[0] != "c" or old[1] != value[1]:
            fail("dark variant 12 state %d: the table disagrees with %s" % (s, cname))
        table[(12, s)][field] = ("ref", cname)


# ------------------------------------------------------------------------------------------------
# Reading the dark document's style tables (fields listed by meaning, in declaration order)


def by_position(records, rec, rows, who, surplus=()):
    fields = [f for f in records[rec][1:]]
    rows = [r for r in rows if r[0] not in surplus]
    if len(rows) != len(fields):
        fail("%s lists %d fields of %s, the model declares %d" % (who, len(rows), rec, len(fields)))
    return list(zip(fields, rows))


# Rows of the dark scrollable-list table that stand for no declared field: the three flags after
# the panel flag (no, in every variant). They are checked and dropped.
DARK_SURPLUS = {"ListScrollableProps": ("flag 2", "flag 3", "flag 4")}


def read_dark_tables(dark, records, resolver):
    tables = {}
    p = dark["Dark theme: identity"]
    one_level = [("Panel styles", "PanelProps"), ("Busy indicator style", "SpinnerProps"),
                 ("Dialog frame style", "DialogProps"), ("List styles", "ListProps"),
                 ("Scrollable list styles", "ListScrollableProps"), ("Filterable list style", "ListFilterProps"),
                 ("Icon grid styles", "IconGridProps"), ("Scrollable icon grid styles", "IconGridScrollableProps"),
                 ("Searchable icon grid style", "IconGridFilterProps"), ("Colour grid style", "ColorGridProps")]
    for caption, rec in one_level:
        t = [t for t in p.tables if t.context[-1].startswith(caption) and t.header[0] == "Field"][0]
        surplus = DARK_SURPLUS.get(rec, ())
        for row in t.rows:
            if row[0] in surplus and any(parse_plain(c, "bool")[1] for c in row[1:]):
                fail("a surplus row of %s is set" % rec)
        out = {}
        variants = [int(h) for h in t.header[1:]]
        for f, row in by_position(records, rec, t.rows, "the dark document", surplus):
            for v, cell in zip(variants, row[1:]):
                out.setdefault((v,), {})[f.name] = resolver.resolve(cell, f.ftype)
        tables[rec] = out

    # Derived panel and dialog colours, from the prose under the tables.
    m = re.search(r"derived from named colour (\d+) \(0x\w+\): the top colour is that colour brightened by "
                  r"([\d.]+) and the bottom colour that colour darkened by ([\d.]+); the fill colour of variants "
                  r"(\d+) to (\d+) is grey (\d+) \((0x\w+)\) brightened by (\d+(?:\.\d+)?)", p.text)
    if not m:
        fail("the dark panel derivation is not where it was")
    named = resolver.aliases["named%d" % int(m.group(1))]
    grey = "grays[%d]" % (int(m.group(6)) - 1)
    if resolver.field_value(grey)[1] != int(m.group(7), 16):
        fail("grey %s is not %s" % (m.group(6), m.group(7)))
    panels = tables["PanelProps"]
    for key in panels:
        for fname, op, amount in (("faceGradientTop", "brighter", m.group(2)), ("faceGradientBottom", "darker", m.group(3))):
            expr = ("derived", named, ((op, float(amount)),))
            check_derived(resolver, expr, panels[key][fname], "dark panel %s" % fname)
            panels[key][fname] = expr
    for v in range(int(m.group(4)), int(m.group(5)) + 1):
        expr = ("derived", grey, (("brighter", float(m.group(8))),))
        check_derived(resolver, expr, panels[(v,)]["faceColour"], "dark panel fill")
        panels[(v,)]["faceColour"] = expr
    m = re.search(r"The fill colour and the sixth colour are named colour (\d+)\.", p.text)
    if not m:
        fail("the dark dialog colours are not where they were")
    named = resolver.aliases["named%d" % int(m.group(1))]
    dialog = tables["DialogProps"][(0,)]
    colours = [f.name for f in records["DialogProps"] if f.ftype == "colour"]
    for fname in (colours[0], colours[5]):
        check_derived(resolver, ("ref", named), dialog[fname], "dark dialog " + fname)
        dialog[fname] = ("ref", named)

    # Two-level tables: columns "v/s" or states.
    for title, caption, rec in [("Dark theme: scrollbar", "Scrollbar (columns", "ScrollbarProps"),
                              ("Dark theme: scrollbar", "Select, variant 0", "SelectProps"),
                              ("Dark theme: scrollbar", "Text field (columns", "TextFieldProps"),
                              ("Dark theme: picker", "Colour picker, variant 0", "ColorPickerProps"),
                              ("Dark theme: picker", "Icon picker, variant 0", "IconPickerProps"),
                              ("Dark theme: picker", "Searchable drop-down, variant 0", "SearchableSelectProps"),
                              ("Dark theme: picker", "Knob (columns", "KnobProps")]:
        part = dark[title]
        t = [t for t in part.tables if t.context and t.context[-1].startswith(caption)][0]
        keys = []
        for h in t.header[1:]:
            if "/" in h:
                v, s = h.split("/")
                keys.append((int(v), int(s)))
            else:
                keys.append((0, int(h)))
        out = {}
        for f, row in by_position(records, rec, t.rows, "the dark document"):
            for key, cell in zip(keys, row[1:]):
                out.setdefault(key, {})[f.name] = resolver.resolve(cell, f.ftype)
        tables[rec] = out
    return tables


def check_derived(resolver, expr, literal, what):
    value = resolver.field_value(expr[1])[1]
    for op, amount in (expr[2] if expr[0] == "derived" else ()):
        value = colour_op(value, op, amount)
    if literal[0] != "c" or literal[1] != value:
        fail("%s: 0x%08x derived, the table says %r" % (what, value, literal))


# ------------------------------------------------------------------------------------------------
# Emission

HEADER = "// Generated by tools/gen_theme_tables.py - do not edit by hand.\n"

FILL_ORDER = [
    # (function, record) in the constructors' order
    ("fillTooltip", "TooltipProps"), ("fillPanels", "PanelProps"), ("fillSpinners", "SpinnerProps"),
    ("initButton", "ButtonProps"), ("initScrollbar", "ScrollbarProps"), ("initSelect", "SelectProps"),
    ("initTextField", "TextFieldProps"), ("fillColorGrids", "ColorGridProps"),
    ("initColorPicker", "ColorPickerProps"), ("fillIconGrids", "IconGridProps"),
    ("fillIconGridFilters", "IconGridFilterProps"), ("initIconPicker", "IconPickerProps"),
    ("initKnob", "KnobProps"), ("fillDialogs", "DialogProps"), ("fillLists", "ListProps"),
    ("fillScrollableLists", "ListScrollableProps"), ("fillListFilters", "ListFilterProps"),
    ("initSearchableSelect", "SearchableSelectProps"), ("fillScrollableIconGrids", "IconGridScrollableProps"),
]


def map_of(rec):
    for r, _, _, m, _ in RECORDS:
        if r == rec:
            return m
    return None


def subscript(rec, key):
    if rec == "TooltipProps":
        return "tooltip"
    return map_of(rec) + "".join("[%d]" % k for k in key)


def emit_table(rec, fields, table, lines):
    """Variant 0 from a fresh record and every field; the others copied from variant 0."""
    keys = sorted(table)
    order = [k for k in keys if k[0] == 0] + [k for k in keys if k[0] != 0]
    for key in order:
        lines.append("    {")
        lines.append("        auto& r = %s;" % subscript(rec, key))
        if key[0] == 0:
            lines.append("        r = %s();" % rec)
            base = None
        else:
            source = (0,) + key[1:]
            lines.append("        r = %s;" % subscript(rec, source))
            base = table[source]
        for f in fields[1:]:
            value = table[key][f.name]
            if base is not None and same(base[f.name], value):
                continue
            lines.append("        r.%s = %s;" % (f.name, cpp(value)))
        lines.append("    }")


def emit_diff(rec, fields, base, table, lines):
    """Statements that turn the base table into `table`; both must hold the same keys."""
    if sorted(base) != sorted(table):
        fail("%s: the light keys differ from the base keys" % rec)
    count = 0
    for key in sorted(table):
        for f in fields[1:]:
            if not same(base[key][f.name], table[key][f.name]):
                lines.append("    %s.%s = %s;" % (subscript(rec, key), f.name, cpp(table[key][f.name])))
                count += 1
    return count


def emit_data_header(records, plain, path):
    out = [HEADER, "#pragma once", "", "#include \"ui/resources/Fonts.h\"", "",
           "#include <juce_graphics/juce_graphics.h>", "", "#include <tuple>", "#include <utility>", "", "namespace kv", "{", "",
           "/** The style records and plain fields that every theme carries. Sizes are design sizes",
           "    times 0.85; colours are ARGB. Record defaults are those of a default-constructed record. */",
           "struct ThemeData", "{"]
    types = set()
    for v, s in VARIANT_TYPES.values():
        types.add(v)
        if s:
            types.add(s)
    out.append("    // Variants and states are plain numbers.")
    for t in sorted(types):
        out.append("    using %s = int;" % t)
    out.append("")
    ctype = {"string": "juce::String", "font": "juce::Font", "colour": "juce::Colour",
             "bool": "bool", "float": "float", "int": "int"}
    for rec, fields in records.items():
        out.append("    struct %s" % rec)
        out.append("    {")
        for f in fields:
            out.append("        %s %s { %s };%s" % (ctype[f.ftype], f.name, cpp(f.default),
                                                 ("  // " + f.meaning) if f.meaning else ""))
        out.append("")
        out.append("        bool operator== (const %s&) const = default;" % rec)
        out.append("")
        out.append("        /** Every field as (name, member pointer), in declaration order. */")
        out.append("        static constexpr auto fields() noexcept")
        out.append("        {")
        out.append("            return std::make_tuple (")
        for k, f in enumerate(fields):
            out.append("                std::pair { \"%s\", &%s::%s }%s" % (f.name, rec, f.name, "," if k + 1 < len(fields) else ");"))
        out.append("        }")
        out.append("    };")
        out.append("")
    out.append("    // Plain fields, in declaration order.")
    out.append("    juce::String name;")
    out.append("    int themeId = 0;")
    greys_done = False
    for cname, ftype, value, use in plain.fields:
        if cname.startswith("grays["):
            if not greys_done:
                out.append("    juce::Colour grays[16];  // grey ramp, entry i = 0xff000000 + i x 0x111111")
                greys_done = True
            continue
        if ftype in ("string", "int"):
            continue
        # A font nothing reads stays a reference, so its typeface is never built.
        if ftype == "font" and use.startswith("read by no"):
            out.append("    Fonts::FontRef %s;  // %s" % (cname, use))
            continue
        out.append("    %s %s;  // %s" % (ctype[ftype], cname, use))
    out.append("    juce::Array<juce::Colour> padColours;  // display colour of each pad colour index")
    out.append("    juce::Array<juce::Colour> backgrounds;  // background levels 0 to 7")
    out.append("};")
    out.append("")
    out.append("} // namespace kv")
    out.append("")
    write(path, out)


def emit_plain(values, plain, lines, indent="    "):
    for cname, ftype, _, _ in plain.fields:
        if ftype in ("string", "int"):
            continue
        lines.append("%s%s = %s;" % (indent, cname, cpp(values[cname])))


def write(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def emit_theme_file(path, cls, includes, plain_values, plain, tables, records, pad0, base_tables=None):
    lines = [HEADER]
    for inc in includes:
        lines.append("#include \"%s\"" % inc)
    lines += ["", "namespace kv", "{", ""]
    lines.append("void %s::setOwnFields()" % cls)
    lines.append("{")
    if base_tables is not None:
        lines.append("    Theme::setOwnFields();")
    else:
        emit_plain(plain_values, plain, lines)
    lines.append("    padColours = paletteColours (juce::Colour (0x%08x));" % pad0)
    lines.append("    backgrounds = backgroundsFromNamedColours();")
    lines.append("}")
    lines.append("")
    for func, rec in FILL_ORDER:
        if rec == "TooltipProps" and cls != "Theme":
            continue                    # every theme keeps the base tooltip
        lines.append("void %s::%s()" % (cls, func))
        lines.append("{")
        if base_tables is not None:
            lines.append("    Theme::%s();" % func)
            emit_diff(rec, records[rec], base_tables[rec], tables[rec], lines)
        else:
            emit_table(rec, records[rec], tables[rec], lines)
        lines.append("}")
        lines.append("")
    lines.append("} // namespace kv")
    lines.append("")
    write(path, lines)


# ------------------------------------------------------------------------------------------------
# Changes to the documents' values


def apply_changes(path, plain, dark_plain, base, light_tables, dark_tables):
    """Sets the values of CHANGES.md; returns how many it set. A light value is the base theme's
    too, as the base theme is the light one but for its text field scale."""
    rows = [row for section in Document(path).sections for t in section.tables for row in t.rows]
    if not rows:
        fail("%s holds no changes" % path)
    for row in rows:
        if len(row) < 6:
            fail("%s: a change needs theme, record, key, field, from and to: %r" % (path, row))
        theme, rec, key, field, was, now = [c.strip("` ") for c in row[:6]]
        if theme not in ("light", "dark"):
            fail("%s: unknown theme %r" % (path, theme))
        if rec == "plain":
            values = None if theme == "light" else dark_plain
            current = plain.value_of(field) if values is None else values.get(field)
            ftype = [f[1] for f in plain.fields if f[0] == field][0]
        else:
            table = (light_tables if theme == "light" else dark_tables).get(rec)
            k = tuple(int(x) for x in key.split("/"))
            if table is None or k not in table or field not in table[k]:
                fail("%s: no field %s %s %s in the %s theme" % (path, rec, key, field, theme))
            current = table[k][field]
            ftype = "colour" if current[0] == "c" else None
        was_value, now_value = parse_plain(was, ftype), parse_plain(now, ftype)
        if not same(current, was_value):
            fail("%s: %s %s %s %s is %s in the documents, not %s" % (path, theme, rec, key, field, cpp(current), was))
        if rec != "plain":
            table[k][field] = now_value
            if theme == "light" and base[rec] is not table:
                base[rec][k][field] = now_value
        elif theme == "dark":
            dark_plain[field] = now_value
        else:
            plain.fields = [(c, t, now_value if c == field else v, u) for c, t, v, u in plain.fields]
    return len(rows)


# ------------------------------------------------------------------------------------------------


def main():
    if len(sys.argv) not in (7, 8):
        sys.exit(__doc__)
    started = time.perf_counter()
    model = Document(sys.argv[1])
    dark = Document(sys.argv[2])
    light = Document(sys.argv[3])
    dark_buttons = Document(sys.argv[4])
    light_buttons = Document(sys.argv[5])
    out_dir = sys.argv[6]

    records = declare_records(model)
    plain = read_light_plain(light, model)

    light_aliases = dict(plain.by_light_name)
    light_aliases.update({c: c for c in plain.by_light_name.values()})
    base_resolver = Resolver(plain, {}, dict((k, v) for k, v in light_aliases.items()))
    model_aliases = {"background1Colour": "background1Colour", "cornerRadius": "cornerRadius",
                     "lineWidth": "lineWidth"}
    model_resolver = Resolver(plain, {}, model_aliases)

    base = read_model_tables(model, records, model_resolver)
    light_tables = read_light_tables(light, records, base_resolver, light_names(light, records))

    lb_names = button_names(light_buttons, records, "the light button document")
    buttons_light = read_buttons(light_buttons, light_buttons.all("Light button"),
                                 records, lb_names, base_resolver, "light buttons")
    base["ButtonProps"] = buttons_light
    light_tables["ButtonProps"] = buttons_light
    light_tables["TooltipProps"] = base["TooltipProps"]

    dark_plain = read_dark_plain(dark, plain)
    dark_aliases = dict(light_aliases)
    for i, cname in enumerate(plain.colour_cnames):
        dark_aliases["named%d" % (i + 1)] = cname
    dark_resolver = Resolver(plain, dark_plain, dark_aliases)
    dark_tables = read_dark_tables(dark, records, dark_resolver)
    db_names = button_names(dark_buttons, records, "the dark button document")
    buttons_dark = read_buttons(dark_buttons, dark_buttons.all("Dark base button styles", "Dark styles of"),
                                records, db_names, dark_resolver, "dark buttons")
    dark_variant12_binding(dark_buttons, dark_resolver, buttons_dark)
    dark_tables["ButtonProps"] = buttons_dark
    dark_tables["TooltipProps"] = base["TooltipProps"]

    changed = apply_changes(sys.argv[7], plain, dark_plain, base, light_tables, dark_tables) if len(sys.argv) == 8 else 0

    # Light equals the base but where the light document says otherwise; report what differs.
    diffs = []
    for _, rec in FILL_ORDER:
        scratch = []
        n = emit_diff(rec, records[rec], base[rec], light_tables[rec], scratch)
        if n:
            diffs.append("%s: %d" % (rec, n))

    emit_data_header(records, plain, out_dir + "/ThemeData.h")
    light_values = {c: v for c, _, v, _ in plain.fields}
    emit_theme_file(out_dir + "/ThemeTablesBase.cpp", "Theme", ["ui/theme/Theme.h"], light_values, plain,
                    base, records, 0xffbbbbbb)
    if plain.pad0_light != 0xffbbbbbb:
        fail("the base pad colour 0 differs from the light one")
    emit_theme_file(out_dir + "/ThemeTablesLight.cpp", "ThemeLight", ["ui/theme/ThemeLight.h"], light_values,
                    plain, light_tables, records, plain.pad0_light, base_tables=base)
    emit_theme_file(out_dir + "/ThemeTablesDark.cpp", "ThemeDark", ["ui/theme/ThemeDark.h"], dark_plain, plain,
                    dark_tables, records, dark_plain["pad0"])
    took = time.perf_counter() - started
    print("theme tables written to %s in %.2f s with %d changed values; light differs from the base in %s"
          % (out_dir, took, changed, ", ".join(diffs) if diffs else "nothing"))


if __name__ == "__main__":
    main()
