#!/usr/bin/env python3
"""Generates the built-in beat presets as a JSON text in C++.

Usage: gen_beat_presets.py INPUT.txt OUTPUT.cpp

The input (tools/data/beat_presets.txt) lists the presets in order; its header comment describes
the lines. The output defines BuiltInData::beatPresetsJson: a JSON array with one beat object per
preset, its keys in input order and "g" last. Tracks keep the form the input gives them: the older
text form "NNMMMMMMMM" (note and step mask in hexadecimal), an object whose "d" is an eight-digit
step mask, or an object with run-length step data.
"""

import json
import re
import sys

from builtin_json import write_source

KEY_VALUE = re.compile(r'(\w+)=(?:"([^"]*)"|(-?\d+))')
STEPS = 32
CELLS = 2 * STEPS


def fail(line_no, message):
    sys.exit("line %d: %s" % (line_no, message))


def read_keys(text):
    keys = {}
    for m in KEY_VALUE.finditer(text):
        keys[m.group(1)] = m.group(2) if m.group(2) is not None else int(m.group(3))
    return keys


def mask_of(line_no, grid):
    if len(grid) != STEPS or set(grid) - {"x", "."}:
        fail(line_no, "a grid has %d steps of x and ." % STEPS)
    return sum(1 << step for step, c in enumerate(grid) if c == "x")


def check_note(line_no, note):
    if not 0 <= note <= 127:
        fail(line_no, "note outside 0 to 127")
    return note


def encode_row(cells):
    out, pending = [], 0
    for cell in cells:
        if cell == 0:
            pending += 1
            continue
        if pending:
            out.append(127 + pending)
        pending = 0
        out.append(cell)
    return out


def cells_of(line_no, steps):
    if len(steps) > STEPS:
        fail(line_no, "more than %d steps" % STEPS)
    cells = [0] * CELLS
    for step, token in enumerate(steps):
        if token == ".":
            continue
        velocity, _, offset = token.partition("/")
        cells[2 * step] = int(velocity)
        cells[2 * step + 1] = int(offset or 0)
        if not 1 <= cells[2 * step] <= 127 or not -127 <= cells[2 * step + 1] <= 127:
            fail(line_no, "velocity 1 to 127 and offset -127 to 127")
    return encode_row(cells)


def read_presets(path):
    presets = []
    for line_no, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] == "beat":
            presets.append(dict(read_keys(line[4:]), g=[]))
            continue
        if not presets:
            fail(line_no, "a track before the first beat")
        tracks = presets[-1]["g"]
        if words[0] == "mask":
            note, mask = check_note(line_no, int(words[1])), mask_of(line_no, words[2])
            track = {"n": note}
            track.update(read_keys(" ".join(words[3:])))
            track["d"] = "%08X" % mask
            tracks.append(track)
        elif words[0] == "cells":
            tracks.append({"n": check_note(line_no, int(words[1])), "d": cells_of(line_no, words[2:])})
        else:
            note, mask = check_note(line_no, int(words[0])), mask_of(line_no, words[1])
            tracks.append("%02X%08X" % (note, mask))
    return presets


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    presets = read_presets(sys.argv[1])
    for p in presets:
        if "y" not in p or "c" not in p or not 2 <= len(p["g"]) <= 8:
            sys.exit("every preset has \"y\", \"c\" and 2 to 8 tracks: %s" % p.get("y"))

    json_text = "[\n" + ",\n".join(json.dumps(p, ensure_ascii=False) for p in presets) + "\n]"
    write_source(sys.argv[2], "beatPresetsJson", json_text, __file__, sys.argv[1])


if __name__ == "__main__":
    main()
