#!/usr/bin/python3
"""Makes the page's font: DejaVu Sans Mono cut down to the glyphs the text screen can show (the
program's code page 852 table), as WOFF2. Needs Debian's python3-fonttools and python3-brotli.

usage: subset_font.py GLYPH_TABLE_HEADER FONT.ttf OUT.woff2
"""

import re
import sys

from fontTools import subset


def main():
    header, font_path, out_path = sys.argv[1:4]
    text = open(header, encoding="utf-8").read()
    table = text[text.index("kGlyphs"):]
    table = table[:table.index("};")]
    code_points = {int(h, 16) for h in re.findall(r"0x([0-9A-Fa-f]{4})", table)}
    code_points |= set(range(0x20, 0x7F))
    options = subset.Options()
    options.flavor = "woff2"
    options.hinting = False
    options.layout_features = []
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]  # the copyright and licence go along
    options.notdef_outline = True
    font = subset.load_font(font_path, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(code_points))
    subsetter.subset(font)
    subset.save_font(font, out_path, options)


if __name__ == "__main__":
    main()
