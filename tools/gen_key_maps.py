#!/usr/bin/env python3
"""Generates the built-in drum key maps as a JSON text in C++.

Usage: gen_key_maps.py INPUT.txt OUTPUT.cpp

The input (tools/data/key_maps.txt) lists the key maps in order; its header comment describes the
lines. The output defines BuiltInData::keyMapsJson: a JSON array of key-map objects with "name",
"description", "folderId", "id", "ver", "data" (note entries "no", "name", "abbr", "type") and,
where the input gives one, "midiMappings" (entries "sourceId", "description", "mappings" with
"source", "dest", "name").
"""

import json
import sys

from builtin_json import write_source

NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
MAX_LABEL = 5


def note_name(n):
    return NOTE_NAMES[n % 12] + str(n // 12 - 1)


def fail(line_no, message):
    sys.exit("line %d: %s" % (line_no, message))


def read_maps(path):
    maps = []
    for line_no, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        if fields[0] == "map":
            if len(fields) != 5:
                fail(line_no, "a map line has 5 fields")
            maps.append({"name": fields[1], "description": fields[2], "folderId": int(fields[3]),
                         "id": fields[4], "ver": 1, "data": []})
            continue
        if not maps:
            fail(line_no, "a note or pair before the first map")
        current = maps[-1]
        if fields[0] == "blank":
            current["data"] = [{"no": n, "name": note_name(n), "abbr": note_name(n), "type": 0} for n in range(128)]
        elif fields[0] == "from":
            current.setdefault("midiMappings", []).append(
                {"sourceId": fields[1], "description": fields[2], "mappings": []})
        elif ">" in fields[0]:
            source, dest = (int(v) for v in fields[0].split(">"))
            current["midiMappings"][-1]["mappings"].append({"source": source, "dest": dest, "name": fields[1]})
        else:
            no, name, abbr, sound_type = int(fields[0]), fields[1], fields[2], int(fields[3])
            if not 0 <= no <= 127:
                fail(line_no, "note outside 0 to 127")
            if len(abbr) > MAX_LABEL:
                fail(line_no, "short label longer than %d characters" % MAX_LABEL)
            if current["data"] and current["data"][-1]["no"] >= no:
                fail(line_no, "notes must ascend")
            current["data"].append({"no": no, "name": name, "abbr": abbr, "type": sound_type})
    return maps


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    maps = read_maps(sys.argv[1])
    ids = [m["id"] for m in maps]
    if len(set(ids)) != len(ids):
        sys.exit("key-map ids must be unique")

    dump = lambda value: json.dumps(value, ensure_ascii=False)
    parts = []
    for m in maps:
        head = ", ".join("%s: %s" % (dump(k), dump(m[k])) for k in ("name", "description", "folderId", "id", "ver"))
        body = ",\n".join("    " + dump(entry) for entry in m["data"])
        text = "  {" + head + ", \"data\": [\n" + body + "\n  ]"
        if "midiMappings" in m:
            text += ", \"midiMappings\": " + dump(m["midiMappings"])
        parts.append(text + "}")
    json_text = "[\n" + ",\n".join(parts) + "\n]"
    write_source(sys.argv[2], "keyMapsJson", json_text, __file__, sys.argv[1])


if __name__ == "__main__":
    main()
