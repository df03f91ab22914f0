#!/usr/bin/python3
"""Writes the small TrueType fonts that the font engine's tests load.

Run with a Python that has fontTools:  /usr/bin/python3 tools/make_fixture_fonts.py
The fonts go to tests/fixtures/ and are committed with this script.

Every outline is a set of axis-aligned rectangles on a 32-unit grid of a
1024-unit em, so at 32 pixels (and 64, 96...) every edge falls on a pixel
or a known fraction of one, and each glyph's bitmap box, coverage and advance
is known in advance. Sizes below are in pixels at 32 px. (Below 25 pixels per
em FreeType scales grid-fitted kerning down, so the kerning tests use 32.)

rects.ttf ("Glyphwick Rects" / "Regular"), with a legacy 'kern' table:
  glyph     box (w x rows, top)   advance
  .notdef   4 x 9, top 9          6
  space     empty                 4
  A         5 x 10, top 10        7
  B         4 x 8, top 8          6
  C         3 x 12, top 12        5
  D         6 x 10, top 7         8      (3 rows below the baseline)
  V         5 x 10, top 10        6
  E         5 x 5, top 5          6      coverage columns 255, 0, 128, 64, 255
  W         40 x 60, top 40       4      far larger than its advance and em
  U+1D400   7 x 11, top 11        9      above U+FFFF (a surrogate pair)
  kerning pairs: A,C +3  A,B +5  B,C +9  C,D +17  A,V -2  A,D -16
                 U+1D400,A -3
nonames.ttf: one glyph (A as above), an empty 'name' table, no kerning.
bitmaponly.ttf ("Glyphwick Bitmap"): no outlines at all, one 1-bit strike
  at 32 px (EBLC/EBDT) with A: 13 x 17, top 14, advance 15. Loading it as
  an outline (FT_LOAD_NO_BITMAP) fails.
facts.ttf ("Glyphwick Facts" / "Regular", full name "Glyphwick Facts Regular",
  version "Version 1.500"): .notdef, A and V as above, kerning only through
  GPOS (A,V -2), no 'kern' table; colour layers (COLR/CPAL: A drawn as
  itself in red); one variation axis, wght 100 to 900, default 400, with the
  named instances "Thin" (100) and "Bold" (700).
huge.ttf ("Glyphwick Huge"): a 16-unit em. H is 1700 em wide and 2000 em
  tall (13600 x 16000 px at 8 px); W is 1 em square with the widest advance a
  font can give, 65535 units (409600 px a glyph at 100 px), so a few
  thousand of them pass 2^31 pixels. M is W with an advance of 32767 units
  (204794 px at 100 px), the widest that HarfBuzz's OpenType functions,
  which read advances as signed 16-bit values, take as such (W's is -1 to
  them).
zeropen.ttf ("Glyphwick Zero Pen"): T, o and x with advances of 0 (.notdef 6) and
  legacy kerning T,o -8 px and o,x -12 px at 32 px: every pair pulls the pen
  left of where the line started.
broken.ttf ("Glyphwick Broken"): A as in rects.ttf and B whose outline
  data is damaged (its contours' end points run backwards), so B never
  loads.
twilight.ttf ("Glyphwick Twilight"): A and B as in rects.ttf, one control
  value and one twilight point. A's glyph program moves the twilight point to
  8 px; B's program puts its top edge 8 px above wherever that point is (0
  after a size is set). So B's top is 8 px, or 16 px when A was loaded since
  the face's size was last set: the twilight zone, unlike the control values,
  outlives a glyph program, and only setting the size again resets it.
leftovers.ttf ("Glyphwick Leftovers"): A and B as in rects.ttf and two control
  values, 0 and 8 px. A's program writes 8 px into storage location 0 and into
  control value 0; B's moves its top edge to storage 0 + control value 0 +
  8 px. FreeType undoes both of A's writes when A's program ends (B's top is
  8 px); a library that kept them would put it at 16 or 24 px. No program
  sets a zone pointer.
symbol.ttf ("Glyphwick Symbol"): .notdef, A, B and Z as in rects.ttf (Z with
  A's box), its only character map a Microsoft Symbol one (3, 0) giving A at
  U+F041 and B at U+F042; Z is reached by no character.
nocmap.ttf ("Glyphwick No Map"): .notdef and A as in rects.ttf, and no
  character map at all.
mono.bdf ("Glyphwick Mono"): a 17 px BDF bitmap font, which FreeType loads
  whatever the load flags, as a 1-bit (mono) bitmap: A is 13 x 17, top 14,
  advance 15, rows 2 bytes apart.
"""

import array
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

UPEM = 1024
PX = 32  # font units per pixel at 32 px

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")


def rects_glyph(rects):
    """Glyph made of rectangles (x0, y0, x1, y1) in pixels at 32 px."""
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in rects:
        # Clockwise, the TrueType direction for filled contours.
        pen.moveTo((round(x0 * PX), round(y0 * PX)))
        pen.lineTo((round(x0 * PX), round(y1 * PX)))
        pen.lineTo((round(x1 * PX), round(y1 * PX)))
        pen.lineTo((round(x1 * PX), round(y0 * PX)))
        pen.closePath()
    return pen.glyph()


GLYPHS = {
    # name: (code, rectangles, advance)
    ".notdef": (None, [(0, 0, 4, 9)], 6),
    "space": (0x20, [], 4),
    "A": (ord("A"), [(0, 0, 5, 10)], 7),
    "B": (ord("B"), [(0, 0, 4, 8)], 6),
    "C": (ord("C"), [(0, 0, 3, 12)], 5),
    "D": (ord("D"), [(0, -3, 6, 7)], 8),
    "V": (ord("V"), [(0, 0, 5, 10)], 6),
    # Full, empty, half and quarter columns, closed by a full one.
    "E": (ord("E"), [(0, 0, 1, 5), (2, 0, 2.5, 5), (3, 0, 3.25, 5), (4, 0, 5, 5)], 6),
    "W": (ord("W"), [(0, -20, 40, 40)], 4),
    # Above U+FFFF (two UTF-16 code units): MATHEMATICAL BOLD CAPITAL A.
    "u1D400": (0x1D400, [(0, 0, 7, 11)], 9),
}

KERN = {("A", "C"): 3, ("A", "B"): 5, ("B", "C"): 9, ("C", "D"): 17, ("A", "V"): -2,
        ("A", "D"): -16, ("u1D400", "A"): -3}


def build(names, family, style, kern, hinted=True):
    order = list(names)
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({GLYPHS[n][0]: n for n in order if GLYPHS[n][0] is not None})
    fb.setupGlyf({n: rects_glyph(GLYPHS[n][1]) for n in order})
    fb.setupHorizontalMetrics({n: (GLYPHS[n][2] * PX, 0) for n in order})
    fb.setupHorizontalHeader(ascent=14 * PX, descent=-4 * PX)
    if family is None:
        fb.setupNameTable({})
        fb.font["name"].names = []
    else:
        fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=14 * PX, sTypoDescender=-4 * PX, usWinAscent=14 * PX,
                usWinDescent=4 * PX)
    fb.setupPost()
    if hinted:
        # A TrueType font without any instructions is handed to the
        # auto-hinter, which would move the rectangle edges; a declared
        # instruction size keeps the native (here: no-op) hinting.
        fb.font["maxp"].maxSizeOfInstructions = 1
    if kern:
        table = newTable("kern")
        table.version = 0
        sub = KernTable_format_0()
        sub.version = 0
        sub.coverage = 1
        sub.format = 0
        sub.tupleIndex = None
        sub.kernTable = {pair: value * PX for pair, value in kern.items()}
        table.kernTables = [sub]
        fb.font["kern"] = table
    return fb.font


MONO_A = (13, 17, 14, 15)  # width, rows, top, advance


def mono_rows():
    """Rows of a 1-bit A: a frame with a diagonal, so no two rows are alike."""
    width, rows, _, _ = MONO_A
    row_bytes = (width + 7) // 8
    out = []
    for r in range(rows):
        row = 0
        for c in range(width):
            if r in (0, rows - 1) or c in (0, width - 1) or c == (r * width) // rows:
                row |= 1 << (row_bytes * 8 - 1 - c)
        out.append(row.to_bytes(row_bytes, "big"))
    return out


def mono_bdf():
    width, rows, top, advance = MONO_A
    lines = [
        "STARTFONT 2.1",
        "FONT -glyphwick-mono-medium-r-normal--17-170-75-75-c-150-iso10646-1",
        "SIZE 17 75 75",
        f"FONTBOUNDINGBOX {width} {rows} 0 {top - rows}",
        "STARTPROPERTIES 6",
        'FAMILY_NAME "Glyphwick Mono"',
        'WEIGHT_NAME "Medium"',
        "PIXEL_SIZE 17",
        f"FONT_ASCENT {top}",
        f"FONT_DESCENT {rows - top}",
        "DEFAULT_CHAR 65",
        "ENDPROPERTIES",
        "CHARS 1",
        "STARTCHAR A",
        "ENCODING 65",
        "SWIDTH 882 0",
        f"DWIDTH {advance} 0",
        f"BBX {width} {rows} 0 {top - rows}",
        "BITMAP",
    ] + [row.hex().upper() for row in mono_rows()] + ["ENDCHAR", "ENDFONT", ""]
    return "\n".join(lines).encode("ascii")


def bitmap_only():
    """An sbit-only font: glyph A only as a 1-bit, 32 px strike."""
    order = [".notdef", "A"]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("A"): "A"})
    fb.setupGlyf({n: rects_glyph([]) for n in order})
    fb.setupHorizontalMetrics({".notdef": (15 * PX, 0), "A": (15 * PX, 0)})
    fb.setupHorizontalHeader(ascent=14 * PX, descent=-4 * PX)
    fb.setupNameTable({"familyName": "Glyphwick Bitmap", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    font = fb.font

    width, rows, top, advance = MONO_A
    bits = mono_rows()
    # EBDT: header, then glyph A in image format 1 (small metrics, byte-aligned).
    glyph = struct.pack(">BBbbB", rows, width, 0, top, advance) + b"".join(bits)
    ebdt = struct.pack(">L", 0x00020000) + glyph
    # EBLC: one strike, one index subtable (format 1) for glyph 1 only.
    line = struct.pack(">bbBbbbbbbbbb", top, top - rows, width, 1, 0, 0, 0, 0, 0, 0, 0, 0)
    header_len = 8
    size_len = 48
    array_offset = header_len + size_len
    sub_offset = 8  # from the start of the index subtable array
    subtable = struct.pack(">HHL", 1, 1, 4) + struct.pack(">LL", 0, len(glyph))
    array = struct.pack(">HHL", 1, 1, sub_offset)
    size_record = (struct.pack(">LLLL", array_offset, len(array) + len(subtable), 1, 0) + line +
                   line + struct.pack(">HHBBBb", 1, 1, 32, 32, 1, 1))
    eblc = struct.pack(">LL", 0x00020000, 1) + size_record + array + subtable
    for tag, data in (("EBDT", ebdt), ("EBLC", eblc)):
        table = DefaultTable(tag)
        table.data = data
        font[tag] = table
    # No outlines: the face is bitmap-only.
    del font["glyf"]
    del font["loca"]
    font["maxp"].tableVersion = 0x00005000
    return font


def facts():
    """A font with the facts of modern fonts: GPOS kerning, colour layers and
    a variation axis with named instances."""
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.ttLib.tables.TupleVariation import TupleVariation

    order = [".notdef", "A", "V"]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("A"): "A", ord("V"): "V"})
    fb.setupGlyf({n: rects_glyph(GLYPHS[n][1]) for n in order})
    fb.setupHorizontalMetrics({n: (GLYPHS[n][2] * PX, 0) for n in order})
    fb.setupHorizontalHeader(ascent=14 * PX, descent=-4 * PX)
    fb.setupNameTable({"familyName": "Glyphwick Facts", "styleName": "Regular",
                       "fullName": "Glyphwick Facts Regular", "version": "Version 1.500"})
    fb.setupOS2(sTypoAscender=14 * PX, sTypoDescender=-4 * PX, usWinAscent=14 * PX,
                usWinDescent=4 * PX)
    fb.setupPost()
    fb.font["head"].fontRevision = 1.5
    fb.font["maxp"].maxSizeOfInstructions = 1
    addOpenTypeFeaturesFromString(fb.font, f"feature kern {{ pos A V {-2 * PX}; }} kern;")
    fb.setupCPAL([[(1.0, 0.0, 0.0, 1.0)]])
    fb.setupCOLR({"A": [("A", 0)]})
    fb.setupFvar([("wght", 100, 400, 900, "Weight")],
                 [{"location": {"wght": 100}, "stylename": "Thin"},
                  {"location": {"wght": 700}, "stylename": "Bold"}])
    # A wider A at the heaviest weight (its four corners and the two phantom
    # points of the advance), so that the axis really varies the outline.
    a_points = 4 + 4
    deltas = [(0, 0), (0, 0), (2 * PX, 0), (2 * PX, 0), None, None, None, None][:a_points]
    fb.setupGvar({"A": [TupleVariation({"wght": (0, 1.0, 1.0)}, deltas)]})
    return fb.font


def huge():
    """A 16-unit em: H 2000 em tall, W with an advance of 65535 units, M
    with one of 32767."""
    order = [".notdef", "H", "W", "M"]
    fb = FontBuilder(16, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("H"): "H", ord("W"): "W", ord("M"): "M"})
    glyphs = {}
    for name, (x1, y1) in {".notdef": (8, 8), "H": (27200, 32000), "W": (16, 16),
                           "M": (16, 16)}.items():
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({".notdef": (10, 0), "H": (27200, 0), "W": (65535, 0),
                               "M": (32767, 0)})
    fb.setupHorizontalHeader(ascent=14, descent=-4)
    fb.setupNameTable({"familyName": "Glyphwick Huge", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=14, sTypoDescender=-4, usWinAscent=14, usWinDescent=4)
    fb.setupPost()
    fb.font["maxp"].maxSizeOfInstructions = 1
    return fb.font


def zero_pen():
    """Advances of 0 and kerning that pulls every pair back."""
    names = {".notdef": None, "T": ord("T"), "o": ord("o"), "x": ord("x")}
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(list(names))
    fb.setupCharacterMap({code: n for n, code in names.items() if code is not None})
    shapes = {".notdef": [(0, 0, 4, 9)], "T": [(0, 8, 9, 10), (4, 0, 5, 8)],
              "o": [(0, 0, 6, 1), (0, 5, 6, 6), (0, 1, 1, 5), (5, 1, 6, 5)],
              "x": [(0, 0, 2, 2), (2, 2, 4, 4), (4, 4, 6, 6)]}
    fb.setupGlyf({n: rects_glyph(r) for n, r in shapes.items()})
    fb.setupHorizontalMetrics({n: (0 if names[n] else 6 * PX, 0) for n in names})
    fb.setupHorizontalHeader(ascent=14 * PX, descent=-4 * PX)
    fb.setupNameTable({"familyName": "Glyphwick Zero Pen", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=14 * PX, sTypoDescender=-4 * PX, usWinAscent=14 * PX,
                usWinDescent=4 * PX)
    fb.setupPost()
    fb.font["maxp"].maxSizeOfInstructions = 1
    table = newTable("kern")
    table.version = 0
    sub = KernTable_format_0()
    sub.version = 0
    sub.coverage = 1
    sub.format = 0
    sub.tupleIndex = None
    sub.kernTable = {("T", "o"): -8 * PX, ("o", "x"): -12 * PX}
    table.kernTables = [sub]
    fb.font["kern"] = table
    return fb.font


def broken():
    """A as in rects.ttf, and B whose glyph data FreeType refuses."""
    from fontTools.ttLib.tables._g_l_y_f import Glyph
    font = build([".notdef", "A", "B"], "Glyphwick Broken", "Regular", None)
    # Two contours whose end points run backwards (3, then 1), over two
    # points that repeat the origin: flags on-curve, x and y the same.
    data = struct.pack(">hhhhh", 2, 0, 0, 10, 10) + struct.pack(">HHH", 3, 1, 0) + bytes([0x31] * 2)
    font["glyf"]["B"] = Glyph(data)
    # Kept as written: recomputing the boxes would parse the damaged glyph.
    font.recalcBBoxes = False
    return font


def fixed_timestamps(font):
    """The font with fixed timestamps, so that running the script again gives
    the same bytes."""
    font.recalcTimestamp = False
    font["head"].created = font["head"].modified = 0
    return font


def broken_first_ttc():
    """A collection of two rects faces whose first face's directory is
    damaged: its sfnt version is four letters, which no font has."""
    from fontTools.ttLib import TTCollection
    import io
    faces = []
    for style in ("Regular", "Bold"):
        faces.append(fixed_timestamps(build(list(GLYPHS), "Glyphwick Rects", style, KERN)))
    collection = TTCollection()
    collection.fonts = faces
    out = io.BytesIO()
    collection.save(out)
    data = bytearray(out.getvalue())
    first = struct.unpack(">I", data[12:16])[0]
    data[first:first + 4] = b"DFMi"
    return bytes(data)


def twilight():
    """A moves a twilight point that B's top edge is placed by."""
    from fontTools.ttLib.tables import ttProgram
    font = build([".notdef", "A", "B"], "Glyphwick Twilight", "Regular", None)
    cvt = newTable("cvt ")
    cvt.values = array.array("h", [0])
    font["cvt "] = cvt

    def program(text):
        p = ttProgram.Program()
        p.fromAssembly(text)
        return p

    # Along y, in the twilight zone (0): point 0 to 8 px (512 in 26.6), then
    # back to the glyph's own zone.
    font["glyf"]["A"].program = program(
        "SVTCA[0]\nPUSHB[ ] 0\nSZP2[ ]\nPUSHW[ ] 0 512\nSCFS[ ]\nPUSHB[ ] 1\nSZP2[ ]")
    # Control value 0 = the twilight point's y + 8 px; then the top corners
    # (points 1 and 2) go there unrounded and the untouched bottom follows.
    font["glyf"]["B"].program = program(
        "SVTCA[0]\nPUSHB[ ] 0\nPUSHB[ ] 0\nSZP2[ ]\nPUSHB[ ] 0\nGC[0]\nPUSHW[ ] 512\n"
        "ADD[ ]\nWCVTP[ ]\nPUSHB[ ] 1\nSZP2[ ]\nPUSHB[ ] 1 0\nMIAP[0]\nPUSHB[ ] 2 0\n"
        "MIAP[0]\nIUP[0]")
    maxp = font["maxp"]
    maxp.maxZones = 2
    maxp.maxTwilightPoints = 1
    maxp.maxStackElements = 8
    maxp.maxSizeOfInstructions = 64
    return font


def leftovers():
    """A writes storage and a control value that B's top edge adds up."""
    from fontTools.ttLib.tables import ttProgram
    font = build([".notdef", "A", "B"], "Glyphwick Leftovers", "Regular", None)
    cvt = newTable("cvt ")
    cvt.values = array.array("h", [0, 8 * PX])
    font["cvt "] = cvt

    def program(text):
        p = ttProgram.Program()
        p.fromAssembly(text)
        return p

    # Storage 0 = 8 px, control value 0 = 8 px (26.6).
    font["glyf"]["A"].program = program("PUSHW[ ] 0 512\nWS[ ]\nPUSHW[ ] 0 512\nWCVTP[ ]")
    # Control value 1 (8 px) + storage 0 + control value 0, into control
    # value 0; then the top corners (points 1 and 2) go there unrounded.
    font["glyf"]["B"].program = program(
        "PUSHB[ ] 0 1\nRCVT[ ]\nPUSHB[ ] 0\nRS[ ]\nADD[ ]\nPUSHB[ ] 0\nRCVT[ ]\nADD[ ]\n"
        "WCVTP[ ]\nSVTCA[0]\nPUSHB[ ] 1 0\nMIAP[0]\nPUSHB[ ] 2 0\nMIAP[0]\nIUP[0]")
    maxp = font["maxp"]
    maxp.maxStorage = 1
    maxp.maxStackElements = 8
    maxp.maxSizeOfInstructions = 64
    return font


def symbol():
    """A symbol-encoded font: its only character map is (3, 0)."""
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
    GLYPHS["Z"] = (None, GLYPHS["A"][1], GLYPHS["A"][2])
    font = build([".notdef", "A", "B", "Z"], "Glyphwick Symbol", "Regular", None)
    del GLYPHS["Z"]
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF041: "A", 0xF042: "B"}
    font["cmap"].tables = [sub]
    return font


def no_cmap():
    """A font without a character map."""
    font = build([".notdef", "A"], "Glyphwick No Map", "Regular", None)
    del font["cmap"]
    return font


def main():
    os.makedirs(OUT, exist_ok=True)
    fonts = {
        "rects.ttf": build(list(GLYPHS), "Glyphwick Rects", "Regular", KERN),
        "nonames.ttf": build([".notdef", "A"], None, None, None),
        "bitmaponly.ttf": bitmap_only(),
        "facts.ttf": facts(),
        "huge.ttf": huge(),
        "zeropen.ttf": zero_pen(),
        "broken.ttf": broken(),
        "twilight.ttf": twilight(),
        "leftovers.ttf": leftovers(),
        "symbol.ttf": symbol(),
        "nocmap.ttf": no_cmap(),
    }
    for name, font in fonts.items():
        path = os.path.join(OUT, name)
        fixed_timestamps(font).save(path)
        print(f"{path}: {os.path.getsize(path)} bytes")
    path = os.path.join(OUT, "brokenfirst.ttc")
    with open(path, "wb") as f:
        f.write(broken_first_ttc())
    print(f"{path}: {os.path.getsize(path)} bytes")
    path = os.path.join(OUT, "mono.bdf")
    with open(path, "wb") as f:
        f.write(mono_bdf())
    print(f"{path}: {os.path.getsize(path)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
