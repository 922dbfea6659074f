"""Reading the Material Icons font's ligature table (Debian's python3-fonttools)."""

from fontTools.ttLib import TTFont

ICON_FONT = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"


def ligatures(font):
    """Maps each name that the font's ligature table spells to the glyph it turns into."""
    char_of_glyph = {glyph: chr(cp) for cp, glyph in font.getBestCmap().items() if cp < 128}
    result = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            for first, entries in getattr(sub, "ligatures", {}).items():
                for entry in entries:
                    glyphs = (first,) + tuple(entry.Component)
                    if all(g in char_of_glyph for g in glyphs):
                        result["".join(char_of_glyph[g] for g in glyphs)] = entry.LigGlyph
    return result


def load(path=ICON_FONT):
    return TTFont(path)
