#!/usr/bin/env python3
"""Generates src/ui/legacy/ThemesOld.cpp, the values of the legacy widgets' fixed look.

Usage: gen_themes_old.py STYLES.md

STYLES.md holds, in one top-level section (a "# " heading up to the next one, or the whole file),
the table of the members of ThemesOld ("| member | type | composed from |") and, after the line
starting "Values (a popup sub-record", their values: tables whose header is
"| field | `member` | ..." and lines "`member`: font Roboto 400, `field` value, ...".
Composite members are copies of the members named in the members table.
"""

import os
import re
import sys

FONTS = {
    "Roboto 400": "kv::Fonts::roboto400",
    "Roboto 500": "kv::Fonts::roboto500",
    "Roboto Mono Regular": "kv::Fonts::robotoMonoRegular",
    "Roboto Mono SemiBold": "kv::Fonts::robotoMonoSemiBold",
}

SET = ["normal", "hover", "active", "disabled"]
BUTTON = [("font", "font"), ("fontSize", "float"), ("cornerRadius", "float"), ("borderWidth", "float"), ("height", "int")]
COMBO_FIELD = [("font", "font"), ("fontSize", "float"), ("cornerRadius", "float"), ("borderWidth", "float"),
               ("height", "int"), ("textIndent", "int"), ("arrowAreaWidth", "int"), ("arrowRightMargin", "int"),
               ("arrowSize", "float"), ("arrowGlyph", "glyph")] + [(s, "set") for s in SET]
PICKER_FIELD = [("cornerRadius", "float"), ("borderWidth", "float"), ("width", "int"), ("height", "int"),
                ("textIndent", "int"), ("arrowAreaWidth", "int"), ("arrowRightMargin", "int"),
                ("arrowSize", "float"), ("arrowGlyph", "glyph")] + [(s, "set") for s in SET]
FRAME = [("backgroundColour", "colour"), ("cornerRadius", "float"), ("borderWidth", "int"), ("borderColour", "colour"),
         ("padding", "int"), ("scrollbarGap", "int"), ("separatorColour", "colour")]

# Record type: its own fields, and the sub-records that composite members copy.
RECORDS = {
    "MyCheckboxTheme": ([("font", "font"), ("fontSize", "float"), ("height", "int"), ("checkedGlyph", "glyph"),
                         ("uncheckedGlyph", "glyph"), ("glyphSize", "float"), ("normalColour", "colour"),
                         ("hoverColour", "colour"), ("activeColour", "colour"), ("disabledColour", "colour")], []),
    "ButtonTheme": (BUTTON + [(s, "set") for s in SET], []),
    "SpacedButtonTheme": (BUTTON + [("spacing", "float")] + [(s, "set") for s in SET], []),
    "IconButtonTheme": (BUTTON + [("gap", "int"), ("iconSize", "float")] + [(s, "set") for s in SET], []),
    "TileButtonTheme": ([("font", "font"), ("fontSize", "float"), ("cornerRadius", "float"), ("borderWidth", "float"),
                         ("width", "int"), ("height", "int"), ("iconScale", "float"), ("gap", "int"),
                         ("iconSize", "float")] + [(s, "set") for s in SET], []),
    "MonoTextTheme": ([("font", "font"), ("fontSize", "float"), ("height", "int"), ("padding", "int")]
                      + [(f"colour{i}", "colour") for i in range(1, 8)], []),
    "ListTheme": ([("font", "font"), ("fontSize", "float"), ("cornerRadius", "float"), ("itemBorderWidth", "float"),
                   ("itemHeight", "int"), ("textIndent", "int"), ("textRightPadding", "int"),
                   ("borderColour", "colour"), ("borderWidth", "float"), ("checkIndent", "int"),
                   ("checkSize", "float"), ("checkGlyph", "glyph")]
                  + [(s, "item") for s in ("itemNormal", "itemHover", "itemSelected", "itemDisabled")], []),
    "GridListTheme": ([("font", "font"), ("fontSize", "float"), ("cornerRadius", "float"), ("itemBorderWidth", "float"),
                       ("itemHeight", "int"), ("backgroundColour", "colour"), ("borderColour", "colour"),
                       ("borderWidth", "float")]
                      + [(s, "set") for s in ("itemNormal", "itemHover", "itemSelected", "itemDisabled")], []),
    "IconGridTheme": ([("cornerRadius", "float"), ("itemBorderWidth", "float"), ("iconPadding", "int"),
                       ("backgroundColour", "colour"), ("borderColour", "colour"), ("borderWidth", "float")]
                      + [(s, "set") for s in ("itemNormal", "itemHover", "itemSelected", "itemDisabled")], []),
    "ColourGridTheme": ([("cornerRadius", "float"), ("itemBorderWidth", "float"), ("itemHeight", "int"),
                         ("backgroundColour", "colour"), ("borderColour", "colour"), ("borderWidth", "float"),
                         ("itemNormalBorder", "colour"), ("itemHoverBorder", "colour"),
                         ("itemSelectedBorder", "colour"), ("reserved", "int")], []),
    "MyScrollbarTheme": ([("step", "int"), ("width", "int"), ("minThumbLength", "int"), ("thumbCornerRadius", "float"),
                          ("thumbBorderWidth", "float"), ("padding", "float"), ("trackCornerRadius", "float")]
                         + [(s, "sb") for s in ("normal", "hover", "dragging", "disabled")], []),
    "ScrollableList": (FRAME, ["list", "scrollbar"]),
    "ScrollableIconGrid": (FRAME, ["grid", "scrollbar"]),
    "ComboTheme": (COMBO_FIELD, ["list"]),
    "ComboGridTheme": (COMBO_FIELD, ["grid"]),
    "ScrollableComboTheme": (COMBO_FIELD, ["list"]),
    "ColourComboTheme": (COMBO_FIELD, ["grid"]),
    "ColourPickerTheme": (PICKER_FIELD, ["grid"]),
    "IconPickerTheme": (PICKER_FIELD, ["grid"]),
    "TextEditorTheme": ([("font", "font"), ("fontSize", "float"), ("cornerRadius", "float"), ("borderWidth", "float"),
                         ("normal", "set"), ("focused", "set")], []),
}


MEMBERS_TABLE = "| member | type | composed from |"
VALUES_START = "Values (a popup sub-record"


def section(text):
    """The top-level section that holds the members table."""
    table = text.find(MEMBERS_TABLE)
    if table < 0:
        sys.exit(f"no members table ({MEMBERS_TABLE}) in the input")
    start = text.rfind("\n# ", 0, table) + 1
    end = text.find("\n# ", table)
    end = len(text) if end < 0 else end
    part = text[start:end]
    if VALUES_START not in part[part.index(MEMBERS_TABLE):]:
        sys.exit(f"no values (a line starting {VALUES_START!r}) after the members table")
    return part


def read_members(text):
    members = []
    table = text.index(MEMBERS_TABLE)
    for line in text[table:].splitlines()[2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        names = re.findall(r"`(\w+)`", cells[0])
        rtype = cells[1].strip("`")
        sources = re.findall(r"`(\w+)`", cells[2])
        for name in names:
            members.append((name, rtype, sources))
    return members


def split_values(text):
    """Splits a colour triple or list row '0x.., 0x.., 0x.., false' into its parts."""
    return [v.strip() for v in text.split(",")]


def read_tables(text, values):
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        header = lines[i]
        if header.startswith("| field |") and "`" in header:
            columns = [c.strip().strip("`") for c in header.strip().strip("|").split("|")][1:]
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                field = cells[0].strip("`")
                previous = None
                for member, cell in zip(columns, cells[1:]):
                    if cell == "same":
                        cell = previous
                    elif cell.startswith("as `"):
                        cell = ("copy", cell[4:-1])
                    previous = cell
                    put(values, member, field, cell)
                i += 1
        else:
            i += 1


def put(values, member, field, cell):
    rec = values.setdefault(member, {})
    if "." in field:
        name, part = field.split(".")
        rec.setdefault(name, {})[part] = cell
    else:
        rec[field] = cell


def read_lines(text, values):
    for line in text.splitlines():
        m = re.match(r"^`(\w+)`(?: and `(\w+)`)?(?: frame fields \(both the same\))?: (.*)$", line)
        if not m:
            continue
        members = [n for n in (m.group(1), m.group(2)) if n]
        body = re.sub(r" \(text, fill, border\)\.$", "", m.group(3)).rstrip(".")
        font = re.match(r"font ([^,]+), ", body)
        fields = {}
        if font:
            fields["font"] = font.group(1)
            body = body[font.end():]
        for fm in re.finditer(r"`(\w+)` (.+?)(?=, `|; `|$)", body):
            value = fm.group(2).strip()
            if fm.group(1).startswith("colour") and " to " in fm.group(1) + value:
                continue
            fields[fm.group(1)] = value
        colours = re.search(r"`colour1` to `colour7`: (.*)$", body)
        if colours:
            for n, v in enumerate(split_values(colours.group(1)), 1):
                fields[f"colour{n}"] = v
        for member in members:
            for k, v in fields.items():
                put(values, member, k, v)


def cpp_value(kind, raw, where):
    if isinstance(raw, dict):
        raw = ", ".join(raw[k] for k in ("text", "fill", "border"))
    if kind == "font":
        if raw not in FONTS:
            sys.exit(f"{where}: unknown font {raw}")
        return FONTS[raw]
    if kind == "float":
        return f"{float(raw)!r}f".replace(".0f", ".0f")
    if kind == "int":
        return str(int(raw))
    if kind == "colour":
        return colour(raw, where)
    if kind == "glyph":
        m = re.fullmatch(r"`?kv::Mui::(\w+)`?", raw)
        if not m:
            sys.exit(f"{where}: not a glyph: {raw}")
        return f"kv::Mui::{m.group(1)}"
    parts = split_values(raw)
    if kind == "set" and len(parts) == 3:
        return "{ " + ", ".join(colour(p, where) for p in parts) + " }"
    if kind == "item" and len(parts) == 4 and parts[3] in ("true", "false"):
        return "{ " + ", ".join(colour(p, where) for p in parts[:3]) + f", {parts[3]} }}"
    if kind == "sb" and len(parts) == 4:
        return "{ " + ", ".join(colour(p, where) for p in parts) + " }"
    sys.exit(f"{where}: cannot read {raw!r} as {kind}")


def colour(raw, where):
    if not re.fullmatch(r"0x[0-9a-fA-F]{8}", raw):
        sys.exit(f"{where}: not a colour: {raw}")
    return f"juce::Colour (0x{raw[2:].lower()}u)"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    text = section(open(sys.argv[1], encoding="utf-8").read())
    members = read_members(text)
    values = {}
    values_text = text[text.index(VALUES_START, text.index(MEMBERS_TABLE)):]
    read_tables(values_text, values)
    read_lines(values_text, values)

    out = ["// Generated by tools/gen_themes_old.py - do not edit by hand.",
           '#include "ui/legacy/ThemesOld.h"',
           "",
           '#include "ui/resources/Fonts.h"',
           '#include "ui/resources/Mui.h"',
           "",
           "ThemesOld::ThemesOld()",
           "{"]
    built = set()
    for name, rtype, sources in members:
        fields, parts = RECORDS[rtype]
        if sources:
            if rtype in ("ScrollableList", "ScrollableIconGrid"):
                for part, src in zip(parts, sources):
                    out.append(f"    {name}.{part} = {src};")
            else:
                out.append(f"    {name}.{parts[0]} = {sources[0]};")
            for src in sources:
                if src not in built:
                    sys.exit(f"{name} copies {src}, which is not built yet")
        given = values.get(name, {})
        for field, kind in fields:
            raw = given.get(field)
            if isinstance(raw, tuple):
                out.append(f"    {name}.{field} = {raw[1]}.{field};")
                continue
            if raw is None:
                sys.exit(f"{name}.{field}: no value")
            out.append(f"    {name}.{field} = {cpp_value(kind, raw, name + '.' + field)};")
        built.add(name)
        out.append("")
    out[-1] = "}"
    out.append("")

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, "src", "ui", "legacy", "ThemesOld.cpp"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    print(f"{len(members)} records written")


if __name__ == "__main__":
    main()
