#!/usr/bin/python3
"""Writes the builds of a font that the comparison tests set against it.

    /usr/bin/python3 tools/make_compare_fonts.py SOURCE.ttf OUT_FOLDER

SOURCE is DejaVu Sans (a 2048-unit em) as Debian installs it; each build
differs from it in one thing only, so that a test knows which lines and
which glyphs must be found changed:

  outline.ttf  the outline of "o" moved 60 units to the right (its advance
               and every other glyph as they were; its left side bearing
               follows the outline, as a font editor's export writes it)
  advance.ttf  the advance of "o" 200 units wider, its outline as it was
  lacking.ttf  no character maps to "z" any more (its glyph stays)

The builds are made when the tests run rather than committed, as they are
the size of the installed font they come from.
"""
import os
import sys

from fontTools.ttLib import TTFont


def moved_outline(font, name, dx):
    glyf = font["glyf"]
    glyph = glyf[name]
    coordinates = glyph.coordinates
    for i in range(len(coordinates)):
        x, y = coordinates[i]
        coordinates[i] = (x + dx, y)
    glyph.recalcBounds(glyf)
    advance, _ = font["hmtx"][name]
    font["hmtx"][name] = (advance, glyph.xMin)


def wider(font, name, units):
    advance, lsb = font["hmtx"][name]
    font["hmtx"][name] = (advance + units, lsb)


def unmapped(font, character):
    for table in font["cmap"].tables:
        table.cmap.pop(ord(character), None)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    builds = {
        "outline.ttf": lambda f: moved_outline(f, "o", 60),
        "advance.ttf": lambda f: wider(f, "o", 200),
        "lacking.ttf": lambda f: unmapped(f, "z"),
    }
    for name, change in builds.items():
        font = TTFont(source)
        change(font)
        font.save(os.path.join(out, name))


if __name__ == "__main__":
    main()
