#!/usr/bin/env bash
# Lists every conversion of a juce::var to int or int64 in src/ (implicit or cast): each
# compiles against a copy of JUCE whose var marks those operators deprecated. Numbers of the
# model go through SafeJson::toInt and the BoxObjects readers instead, which clamp; a cast of
# a var outside the int range is undefined. SafeJson.cpp, which converts only after checking the
# kind of value, is left out. Usage: tools/var_int_scan.sh [build folder]
# (a configured Ninja build, build/test by default); the sources of a unity batch are each
# scanned alone with the batch's command. VAR_INT_SCAN_FILES, a regular expression, limits it
# to the sources it matches. Prints file:line: lines, none when clean.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/test}
jobs=${VELMOR_BUILD_JOBS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

modules=/usr/share/juce/modules
cp -r "$modules" "$work/modules"
sed -i -e 's/^\( *\)operator int() const noexcept;/\1[[deprecated ("var to int")]] operator int() const noexcept;/' \
       -e 's/^\( *\)operator int64() const noexcept;/\1[[deprecated ("var to int")]] operator int64() const noexcept;/' \
       "$work/modules/juce_core/containers/juce_Variant.h"
grep -q 'deprecated ("var to int")' "$work/modules/juce_core/containers/juce_Variant.h"

ninja -C "$build" -t compdb > "$work/compdb.json"
python3 - "$work" "$PWD" "${VAR_INT_SCAN_FILES:-.}" <<'PY' > "$work/commands"
import json, os, re, shlex, sys
work, root, only = sys.argv[1], sys.argv[2], re.compile (sys.argv[3])

def wanted(source):
    return source.startswith(root + "/src/") and source.endswith(".cpp") and only.search(source) \
        and not source.endswith("/src/state/SafeJson.cpp")

def command_for(entry, source):
    # The entry's command for `source` alone: its own file swapped for the source, without
    # output or dependency files, with the warning asked for.
    args = shlex.split(entry["command"])
    args = args[args.index("/usr/bin/ccache") + 1:] if "/usr/bin/ccache" in args else args
    own = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a.startswith("-fsanitize") or a.startswith("-fno-sanitize") or a in ("-c", "-MD", "-MMD"):
            continue
        if os.path.normpath(os.path.join(entry["directory"], a)) == own:
            a = source
        out.append(a.replace("/usr/share/juce/modules", work + "/modules"))
    return entry["directory"] + "\t" + shlex.join(out + ["-fsyntax-only", "-Wdeprecated-declarations"])

# A unity batch compiles several sources as one; each is scanned on its own, with the batch's
# command, so that a line number names a line of the source.
include = re.compile(r'^#include "([^"]+)"', re.M)
for entry in json.load(open(work + "/compdb.json")):
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if re.search(r"/Unity/unity_[0-9]+_cxx\.cxx$", source) and os.path.isfile(source):
        sources = include.findall(open(source).read())
    else:
        sources = [source]
    for s in sources:
        if wanted(s):
            print(command_for(entry, s))
PY

while IFS=$'\t' read -r dir command; do
    printf '%s\0%s\0' "$dir" "$command"
done < "$work/commands" \
  | xargs -0 -n 2 -P "$jobs" sh -c 'cd "$0" && eval "$1" 2>&1 || true' \
  | { grep -E "var to int" || true; } | { grep -oE "$PWD/src/[^ :]+:[0-9]+:" || true; } | sed "s|$PWD/||" \
  | sort -u -t: -k1,1 -k2,2n
