#!/usr/bin/python3
# Builds the marker font "Zingbats" (a TrueType font) from the outlines below and
# writes it as ZBASWFTE.FOT beside this script, the file name the program installs.
# Needs fontforge's Python module (Debian: python3-fontforge); the build does not,
# because the generated file is committed. Usage: make-zingbats.py [output-file]
import os
import shutil
import sys
import tempfile

# Fixes the timestamps in the font's tables, so that running the script again
# without changing an outline gives the same file.
os.environ.setdefault('SOURCE_DATE_EPOCH', '946684800')

import fontforge  # noqa: E402  (must follow the timestamp setting)

EM = 1000
ASCENT = 800
DESCENT = 200

# The window draws the markers at 23 pixels to the em in a label 16 pixels wide,
# right-aligned and top-aligned, beside a bar whose middle lies about 2 pixels
# above the baseline. The arrows are centred on that line and fit the width.
MIDDLE = 90
ADVANCE = 690

# A bold arrow pointing right: a shaft and a wide head, as one outer contour
# listed clockwise (the TrueType direction for filled outlines).
RIGHT_ARROW = [
    (40, MIDDLE - 110),
    (40, MIDDLE + 110),
    (300, MIDDLE + 110),
    (300, MIDDLE + 320),
    (660, MIDDLE),
    (300, MIDDLE - 320),
    (300, MIDDLE - 110),
]


def mirrored(points):
    return [(ADVANCE - x, y) for (x, y) in reversed(points)]


def add_glyph(font, char, width, contours):
    glyph = font.createChar(ord(char), char)
    pen = glyph.glyphPen()
    for contour in contours:
        pen.moveTo(contour[0])
        for point in contour[1:]:
            pen.lineTo(point)
        pen.closePath()
    pen = None
    glyph.width = width
    glyph.correctDirection()
    return glyph


def build(path):
    font = fontforge.font()
    font.encoding = 'UnicodeFull'
    font.em = EM
    font.ascent = ASCENT
    font.descent = DESCENT
    font.familyname = 'Zingbats'
    font.fontname = 'Zingbats-Bold'
    font.fullname = 'Zingbats Bold'
    font.weight = 'Bold'
    font.os2_weight = 700
    font.macstyle = 1
    font.version = '2.0'
    font.copyright = 'Copyright the Movra developers'
    font.appendSFNTName('English (US)', 'SubFamily', 'Bold')
    font.appendSFNTName('English (US)', 'Descriptor',
                        'Row markers of the Movra window: H is an arrow pointing right.')

    # Vertical metrics given outright, so that every platform lays out the
    # same 23-pixel cell: no line gap, ascent plus descent equal to the em.
    for name in ('os2_winascent_add', 'os2_windescent_add', 'os2_typoascent_add',
                 'os2_typodescent_add', 'hhea_ascent_add', 'hhea_descent_add'):
        setattr(font, name, False)
    font.os2_winascent = ASCENT
    font.os2_windescent = DESCENT
    font.os2_typoascent = ASCENT
    font.os2_typodescent = -DESCENT
    font.os2_typolinegap = 0
    font.hhea_ascent = ASCENT
    font.hhea_descent = -DESCENT
    font.hhea_linegap = 0

    notdef = font.createChar(-1, '.notdef')
    notdef.width = ADVANCE
    add_glyph(font, ' ', ADVANCE, [])
    add_glyph(font, 'H', ADVANCE, [RIGHT_ARROW])
    add_glyph(font, 'G', ADVANCE, [mirrored(RIGHT_ARROW)])

    # fontforge picks the format by the file's extension, which the installed
    # name does not carry.
    with tempfile.TemporaryDirectory() as scratch:
        ttf = os.path.join(scratch, 'zingbats.ttf')
        font.generate(ttf, flags=('opentype',))
        shutil.move(ttf, path)
    font.close()


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    build(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'ZBASWFTE.FOT'))
