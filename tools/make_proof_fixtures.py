#!/usr/bin/python3
"""Writes the fonts that the window's proofing panel is tested with.

Run with a Python that has fontTools:  /usr/bin/python3 tools/make_proof_fixtures.py
The fonts go to tests/fixtures/ and are committed with this script.

manyaxes.ttf ("Glyphwick Many Axes"): the letters A and B as squares, and a
variation table of 64 axes (tags a000 to a063, each 0 to 1000, default
500) with no deltas (an empty gvar), so that every setting draws the same outlines:
more axes than the panel shows at once, and its list has to scroll.

manyfeatures.ttf ("Glyphwick Many Features"): the same letters, and a GSUB
table of 500 features (z000 to z498, each substituting B for A, and ss01,
which the font names "Rounded Forms" in its name table).
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import newTable
from fontTools.pens.ttGlyphPen import TTGlyphPen

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")
UPEM = 1000


def square(size):
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, size))
    pen.lineTo((100 + size, size))
    pen.lineTo((100 + size, 0))
    pen.closePath()
    return pen.glyph()


def many_axes():
    order = [".notdef", "A", "B"]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    fb.setupGlyf({".notdef": square(300), "A": square(600), "B": square(500)})
    fb.setupHorizontalMetrics({n: (800, 100) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Glyphwick Many Axes", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    axes = [("a%03d" % i, 0, 500, 1000, "Axis %d" % i) for i in range(64)]
    instances = [
        {"stylename": "Low", "location": {"a%03d" % i: 0 for i in range(64)}},
        {"stylename": "High", "location": {"a%03d" % i: 1000 for i in range(64)}},
    ]
    fb.setupFvar(axes, instances)
    font = fb.font
    # FreeType takes the axes of a TrueType font only with a gvar table.
    gvar = newTable("gvar")
    gvar.version = 1
    gvar.reserved = 0
    gvar.variations = {n: [] for n in order}
    font["gvar"] = gvar
    font["head"].created = font["head"].modified = 0x7C259DC0  # fixed: 2000-01-01
    return font


def many_features():
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    order = [".notdef", "A", "B"]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    fb.setupGlyf({".notdef": square(300), "A": square(600), "B": square(500)})
    fb.setupHorizontalMetrics({n: (800, 100) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Glyphwick Many Features", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fea = ["languagesystem DFLT dflt;", "languagesystem latn dflt;"]
    fea.append('feature ss01 { featureNames { name "Rounded Forms"; }; sub A by B; } ss01;')
    for i in range(499):
        fea.append("feature z%03d { sub A by B; } z%03d;" % (i, i))
    addOpenTypeFeaturesFromString(fb.font, "\n".join(fea))
    font = fb.font
    font["head"].created = font["head"].modified = 0x7C259DC0
    return font


def main():
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, "manyaxes.ttf")
    many_axes().save(path)
    print(f"{path}: {os.path.getsize(path)} bytes")
    path = os.path.join(OUT, "manyfeatures.ttf")
    many_features().save(path)
    print(f"{path}: {os.path.getsize(path)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
