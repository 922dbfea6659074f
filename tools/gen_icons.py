#!/usr/bin/python3
"""Generates the icon table: src/ui/resources/IconTable.cpp.

Usage: gen_icons.py ICONS.md [--keep DIR]

ICONS.md gives every row's display name (the paragraphs from "*The icons, by index.*" up to
"Names and outlines that recur", entries written as 12 "Name") and the keywords of some rows
(the table whose header is "| Index | Name | Keywords |"). The other rows' keywords are made from
the name's words, the extra words and the family words of tools/icons/sources.tsv.

The artwork of each row comes from the source named in tools/icons/sources.tsv:
  mi:NAME      a glyph of the Material Icons font (Debian's fonts-material-design-icons-iconfont)
  mdi:NAME     @mdi/svg 7.4.47 (Apache-2.0)
  game:NAME    @iconify-json/game-icons 1.2.4 (CC-BY-3.0)
  tabler:NAME  @tabler/icons 3.56.0 (MIT), strokes turned into filled outlines
  draw:NAME    a simple drawing of our own in tools/icons/drawn.py
The npm packages are fetched with `npm pack` into a temporary folder, only here; the build never
needs them. SVG is turned into JUCE binary path data by tools/icons/SvgToPath.cpp, which this
script builds with CMake into build/icon-tool when needed.
Needs Debian's python3-fonttools.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools", "icons"))
import drawn  # noqa: E402
import iconfont  # noqa: E402
from names import NUM_ROWS, read_table  # noqa: E402
BLANK_KEYWORDS = "blank null none empty"
PACKAGES = {"mdi": "@mdi/svg@7.4.47", "game": "@iconify-json/game-icons@1.2.4", "tabler": "@tabler/icons@3.56.0"}
SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="{}">'

FAMILIES = {
    "ui": "",
    "perc": "percussion rhythm",
    "drum": "drum percussion rhythm",
    "cymbal": "cymbal percussion drum rhythm",
    "string": "string instrument melody",
    "wind": "wind instrument melody",
    "brass": "brass wind instrument melody",
    "keys": "keyboard instrument keys melody",
    "synth": "synthesizer electronic keyboard instrument music",
    "music": "music melody",
    "voice": "vocal voice singer music",
    "audio": "audio music sound",
    "meter": "meter level audio display",
    "dj": "dj music audio",
    "sfx": "sfx sound effect audio",
}


def read_sources():
    sources = {}
    with open(os.path.join(ROOT, "tools", "icons", "sources.tsv"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            row, source, family = int(cells[0]), cells[1], cells[2]
            extra = cells[3] if len(cells) > 3 else ""
            if family not in FAMILIES:
                sys.exit(f"row {row}: unknown family {family}")
            sources[row] = (source, family, extra)
    return sources


def name_words(name):
    words = []
    for word in name.split():
        word = re.sub(r"[^a-z0-9]", "", word.lower())
        if word and not word.isdigit():
            words.append(word)
    if len(words) == 2:
        words.append("".join(words))
    return words


def make_keywords(name, extra, family):
    seen, out = set(), []
    for word in name_words(name) + extra.split() + FAMILIES[family].split():
        if word not in seen:
            seen.add(word)
            out.append(word)
    text = " ".join(out[:17])
    if not re.fullmatch(r"[a-z0-9-]+( [a-z0-9-]+)*", text) or not 3 <= len(text) <= 113:
        sys.exit(f"keywords of {name} break the rules: {text!r}")
    return text


def fetch_packages(folder):
    paths = {}
    for key, spec in PACKAGES.items():
        out = subprocess.run(["npm", "pack", spec, "--pack-destination", folder, "--silent"],
                             check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
        target = os.path.join(folder, key)
        with tarfile.open(os.path.join(folder, out)) as tar:
            members = [m for m in tar.getmembers() if m.isfile() or m.isdir()]
            for m in members:
                dest = os.path.realpath(os.path.join(target, m.name))
                if not dest.startswith(os.path.realpath(target) + os.sep):
                    sys.exit(f"{spec}: entry {m.name} lies outside its folder")
            tar.extractall(target, members=members)
        paths[key] = os.path.join(target, "package")
    return paths


class Sources:
    def __init__(self, packages):
        self.packages = packages
        self.font = iconfont.load()
        self.game = json.load(open(os.path.join(packages["game"], "icons.json"), encoding="utf-8"))
        self.ligatures = iconfont.ligatures(self.font)

    def svg(self, source):
        kind, name = source.split(":", 1)
        if kind == "mi":
            glyph = self.ligatures[name]
            glyphs = self.font.getGlyphSet()
            pen = SVGPathPen(glyphs)
            glyphs[glyph].draw(TransformPen(pen, (1, 0, 0, -1, 0, 0)))  # font y points up
            return SVG_OPEN.format("0 -512 512 512") + f'<path d="{pen.getCommands()}" fill="#000"/></svg>'
        if kind == "mdi":
            # Its paths often end without closing, which SVG still fills: say so explicitly.
            return self.file(os.path.join(self.packages["mdi"], "svg", name + ".svg")).replace("<svg ", '<svg fill="#000" ', 1)
        if kind == "tabler":
            return self.file(os.path.join(self.packages["tabler"], "icons", "outline", name + ".svg"))
        if kind == "game":
            icon = self.game["icons"][name]
            size = f"0 0 {icon.get('width', self.game['width'])} {icon.get('height', self.game['height'])}"
            return SVG_OPEN.format(size) + icon["body"].replace("currentColor", "#000") + "</svg>"
        if kind == "draw":
            return SVG_OPEN.format("0 0 24 24") + drawn.DRAWINGS[name] + "</svg>"
        sys.exit(f"unknown source {source}")

    @staticmethod
    def file(path):
        text = open(path, encoding="utf-8").read().replace("currentColor", "#000")
        return re.sub(r"\s*\n\s*", " ", text).strip()


def converter():
    tool = os.path.join(ROOT, "build", "icon-tool", "svg_to_path_artefacts", "Release", "svg_to_path")
    if not os.path.exists(tool):
        build = os.path.join(ROOT, "build", "icon-tool")
        subprocess.run(["cmake", "-S", os.path.join(ROOT, "tools", "icons"), "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True)
        subprocess.run(["cmake", "--build", build, "-j", "4"], check=True)
    return tool


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        i = args.index("--keep")
        keep = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)

    names, given_keywords = read_table(args[0])
    sources = read_sources()
    for row, name in enumerate(names):
        if (name == "Blank") == (row in sources):
            sys.exit(f"row {row} ({name}): a Blank row has no source, every other row has one")

    folder = keep or tempfile.mkdtemp(prefix="velmor-icons-")
    try:
        os.makedirs(folder, exist_ok=True)
        packages = fetch_packages(folder)
        src = Sources(packages)
        svgs = {row: src.svg(source) for row, (source, _, _) in sources.items()}
        with open(os.path.join(folder, "icons.svg.txt"), "w", encoding="utf-8") as f:
            for row in sorted(svgs):
                f.write(f"{row}\t{svgs[row]}\n")
        result = subprocess.run([converter()], input="".join(f"{r}\t{svgs[r]}\n" for r in sorted(svgs)),
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(result.stderr)
    finally:
        if keep is None:
            shutil.rmtree(folder, ignore_errors=True)

    data = {}
    for line in result.stdout.splitlines():
        row, hexdata = line.split("\t")
        data[int(row)] = bytes.fromhex(hexdata)
    if sorted(data) != sorted(sources):
        sys.exit("the converter did not return every row")
    first_of = {}
    for row in sorted(data):
        if data[row] in first_of:
            sys.exit(f"rows {first_of[data[row]]} and {row} have the same outline")
        first_of[data[row]] = row

    out = ["// Generated by tools/gen_icons.py from tools/icons/sources.tsv - do not edit by hand.",
           '#include "ui/resources/IconTable.h"',
           "",
           "namespace kv",
           "{",
           "namespace",
           "{"]
    for row in sorted(data):
        out.append(f"// {row} {names[row]} ({sources[row][0]})")
        out.append(f"const unsigned char outline{row}[] = {{")
        raw = data[row]
        for i in range(0, len(raw), 24):
            out.append("    " + ",".join(str(b) for b in raw[i:i + 24]) + ",")
        out.append("};")
    out += ["} // namespace", "", "const std::vector<IconData> allIconsData {"]
    for row, name in enumerate(names):
        if name == "Blank":
            out.append(f'    {{ nullptr, 0, "Blank", "{BLANK_KEYWORDS}" }}, // {row}')
            continue
        source, family, extra = sources[row]
        words = given_keywords.get(row) or make_keywords(name, extra, family)
        out.append(f'    {{ outline{row}, sizeof (outline{row}), "{name}", "{words}" }}, // {row}')
    out += ["};", "", "} // namespace kv", ""]

    with open(os.path.join(ROOT, "src", "ui", "resources", "IconTable.cpp"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    total = sum(len(d) for d in data.values())
    print(f"{NUM_ROWS} rows, {len(data)} outlines, {total} bytes of path data")


if __name__ == "__main__":
    main()
