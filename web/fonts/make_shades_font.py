#!/usr/bin/python3
"""Writes web/fonts/shades_font.css: the four half-grey characters of the
ZX81's set as a web font inside the style sheet, for the phones and
computers whose fonts lack them.

The ZX81 draws grey as a chequer of pixels. Its codes 9 and 10 are grey in
one half of the cell (lower, upper) and blank in the other; their inverse
forms, 137 and 138, are grey in one half and black in the other. Unicode has
them only in its Symbols for Legacy Computing (U+1FB8E, U+1FB8F, U+1FB91,
U+1FB92), which few fonts cover, and a listing without them shows empty
boxes. The glyphs come from Noto Sans Symbols2 (Debian's fonts-noto-core,
under the SIL Open Font License 1.1, which lets a subset travel with the
page), narrowed to the 0.6 em cell of the monospace fonts the page lists in
and stretched to their line, so that they line up with the full grey and
the block characters around them.

Run with Debian's python3-fonttools, python3-brotli and fonts-noto-core:
    /usr/bin/python3 web/fonts/make_shades_font.py
"""
import base64
import io
import pathlib

from fontTools import subset
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf"
CHARACTERS = [0x1FB8E, 0x1FB8F, 0x1FB91, 0x1FB92]
FAMILY = "ZX81 shades"
# The cell of DejaVu Sans Mono's block characters, in ems: 0.602 wide,
# from 0.236 below the baseline to 0.928 above it.
CELL_WIDTH = 0.602
CELL_BOTTOM = -0.236
CELL_TOP = 0.928
OUTPUT = pathlib.Path(__file__).with_name("shades_font.css")


def narrowed_font():
    font = TTFont(SOURCE)
    em = font["head"].unitsPerEm
    glyphs = font.getGlyphSet()
    table = font["glyf"]
    cmap = font.getBestCmap()
    # The source's cell is one em square; its bottom is the lowest point
    # of the four (three of them reach it).
    for code in CHARACTERS:
        table[cmap[code]].recalcBounds(table)
    bottom = min(table[cmap[code]].yMin for code in CHARACTERS)
    x_scale = CELL_WIDTH
    y_scale = CELL_TOP - CELL_BOTTOM
    for code in CHARACTERS:
        name = cmap[code]
        pen = TTGlyphPen(glyphs)
        glyphs[name].draw(TransformPen(pen, (x_scale, 0, 0, y_scale, 0,
                                             CELL_BOTTOM * em - bottom * y_scale)))
        table[name] = pen.glyph()
        font["hmtx"][name] = (round(CELL_WIDTH * em), 0)
    return font


def main():
    font = narrowed_font()
    options = subset.Options()
    options.flavor = "woff2"
    options.name_IDs = [0, 1, 2, 13, 14]
    options.name_languages = [0x409]
    options.notdef_outline = False
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CHARACTERS)
    subsetter.subset(font)
    font.flavor = "woff2"
    data = io.BytesIO()
    font.save(data)
    encoded = base64.b64encode(data.getvalue()).decode("ascii")
    ranges = ", ".join("U+%X" % code for code in CHARACTERS)
    OUTPUT.write_text(
        "/* The ZX81's half-grey characters, from Noto Sans Symbols2 (SIL Open\n"
        "   Font License 1.1, web/fonts/OFL.txt), narrowed to a monospace cell:\n"
        "   written by web/fonts/make_shades_font.py. */\n"
        "@font-face {\n"
        f'    font-family: "{FAMILY}";\n'
        f"    src: url(data:font/woff2;base64,{encoded}) format(\"woff2\");\n"
        f"    unicode-range: {ranges};\n"
        "    font-display: block;\n"
        "}\n")
    print(f"{OUTPUT}: {len(data.getvalue())} bytes of font")


if __name__ == "__main__":
    main()
