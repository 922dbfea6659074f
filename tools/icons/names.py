"""Reading the icon rows' display names and given keywords from the icon description (ICONS.md)."""

import re
import sys

NUM_ROWS = 326


def read_table(path):
    """The display names of rows 0 to 325, and the keywords that ICONS.md gives for some rows.

    The names are the entries written as 12 "Name" in the paragraphs from "*The icons, by index.*"
    up to "Names and outlines that recur", plus a range of rows said to be "Blank"; the keywords
    come from the table whose header is "| Index | Name | Keywords |"."""
    text = open(path, encoding="utf-8").read()
    start = text.find("*The icons, by index.*")
    end = text.find("Names and outlines that recur", start)
    if start < 0 or end < 0:
        sys.exit(f"{path}: no list of the icons by index")
    names = {int(n): name for n, name in re.findall(r'(\d+) "([^"]+)"', text[start:end])}
    blanks = re.search(r"Records (\d+) to (\d+): all \d+ are \"Blank\"", text[start:end])
    if blanks:
        for row in range(int(blanks.group(1)), int(blanks.group(2)) + 1):
            names[row] = "Blank"
    if sorted(names) != list(range(NUM_ROWS)):
        sys.exit(f"{path}: the names do not cover rows 0 to {NUM_ROWS - 1}")

    keywords = {}
    table = text.find("| Index | Name | Keywords |")
    for line in (text[table:].splitlines()[2:] if table >= 0 else []):
        m = re.match(r'\| (\d+) \| "([^"]+)" \| "([^"]+)" \|', line)
        if not m:
            break
        row, name, words = int(m.group(1)), m.group(2), m.group(3)
        if names[row] != name:
            sys.exit(f"keyword row {row}: name {name} differs from {names[row]}")
        keywords[row] = words
    return [names[r] for r in range(NUM_ROWS)], keywords
