#!/usr/bin/python3
# Draws the picture of the window's picture panel: a woman raising a crescent moon
# into a starry night, under an arch, in an ornamental frame. It is a monochrome
# picture of 240 x 345 pixels that the window stretches to 129 x 161 by dropping
# rows and columns, so every stroke and every gap is at least 3 pixels across:
# thinner ones would vanish in some places and not in others.
#
# Plain Python, no modules beyond the standard library; the build does not run it,
# because the generated file is committed. Run it again after changing a shape; the
# same shapes give the same file.
#
# Usage: make-picture.py [output.pbm] [--preview DIR]
#   --preview DIR also writes DIR/picture-full.png (the picture at 3 times its size)
#   and DIR/picture-window.png (as the window shows it, 129 x 161, at 3 times).
import math
import os
import struct
import sys
import zlib

WIDTH = 240
HEIGHT = 345
# The size of the picture on the window.
SHOWN_WIDTH = 129
SHOWN_HEIGHT = 161

BLACK = 1
WHITE = 0

CENTRE = WIDTH / 2


class Picture:
    """A one-bit raster; 1 is black ink, as in a PBM file."""

    def __init__(self, width, height, value=WHITE):
        self.width = width
        self.height = height
        self.pixels = [bytearray([value]) * width for _ in range(height)]

    def rect(self, left, top, right, bottom, value):
        """Fills the pixels whose centres lie in [left, right) x [top, bottom)."""
        for y in range(max(0, math.ceil(top - 0.5)), min(self.height, math.ceil(bottom - 0.5))):
            row = self.pixels[y]
            for x in range(max(0, math.ceil(left - 0.5)), min(self.width, math.ceil(right - 0.5))):
                row[x] = value

    def polygon(self, points, value):
        """Fills a closed polygon by the even-odd rule, sampling pixel centres."""
        ys = [p[1] for p in points]
        first = max(0, int(math.floor(min(ys))))
        last = min(self.height - 1, int(math.ceil(max(ys))))
        edges = list(zip(points, points[1:] + points[:1]))
        for y in range(first, last + 1):
            yc = y + 0.5
            crossings = []
            for (x1, y1), (x2, y2) in edges:
                if (y1 <= yc < y2) or (y2 <= yc < y1):
                    crossings.append(x1 + (yc - y1) * (x2 - x1) / (y2 - y1))
            crossings.sort()
            row = self.pixels[y]
            for a, b in zip(crossings[0::2], crossings[1::2]):
                for x in range(max(0, math.ceil(a - 0.5)), min(self.width, math.ceil(b - 0.5))):
                    row[x] = value

    def ellipse(self, cx, cy, rx, ry, value):
        self.polygon(ellipse_points(cx, cy, rx, ry), value)

    def stroke(self, points, width, value, closed=False):
        """A line of the given width through the points, with round joins and ends."""
        radius = width / 2
        if closed:
            points = points + points[:1]
        if len(points) == 1:
            points = points * 2
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            left = max(0, int(math.floor(min(x1, x2) - radius)))
            right = min(self.width - 1, int(math.ceil(max(x1, x2) + radius)))
            top = max(0, int(math.floor(min(y1, y2) - radius)))
            bottom = min(self.height - 1, int(math.ceil(max(y1, y2) + radius)))
            dx, dy = x2 - x1, y2 - y1
            length2 = dx * dx + dy * dy
            for y in range(top, bottom + 1):
                row = self.pixels[y]
                py = y + 0.5
                for x in range(left, right + 1):
                    px = x + 0.5
                    t = 0.0 if length2 == 0 else ((px - x1) * dx + (py - y1) * dy) / length2
                    t = min(1.0, max(0.0, t))
                    ex, ey = x1 + t * dx - px, y1 + t * dy - py
                    if ex * ex + ey * ey <= radius * radius:
                        row[x] = value

    def taper(self, points, start_width, end_width, value):
        """A stroke whose width runs evenly from start_width to end_width."""
        count = len(points) - 1
        for i in range(count):
            width = start_width + (end_width - start_width) * (i + 0.5) / count
            self.stroke(points[i:i + 2], width, value)

    def pbm(self):
        rows = []
        for row in self.pixels:
            packed = bytearray((self.width + 7) // 8)
            for x, bit in enumerate(row):
                if bit:
                    packed[x >> 3] |= 0x80 >> (x & 7)
            rows.append(bytes(packed))
        return b'P4\n# Movra picture panel: moon raiser\n%d %d\n' % (self.width, self.height) + \
            b''.join(rows)

    def stretched(self, width, height):
        """The picture as a stretch without smoothing draws it: output pixel (i, j) takes
        source pixel (i * W / w, j * H / h), rounded down."""
        out = Picture(width, height)
        for j in range(height):
            source = self.pixels[j * self.height // height]
            row = out.pixels[j]
            for i in range(width):
                row[i] = source[i * self.width // width]
        return out

    def png(self, scale):
        raw = bytearray()
        for row in self.pixels:
            line = bytearray([0])
            for bit in row:
                line += (b'\x00' if bit else b'\xff') * scale
            raw += bytes(line) * scale
        w, h = self.width * scale, self.height * scale

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + \
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
        return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0)) + \
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')


def ellipse_points(cx, cy, rx, ry, start=0.0, end=360.0, steps=None):
    if steps is None:
        steps = max(16, int(max(rx, ry) * 2))
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + (0 if end - start >= 360 else 1))]


def bezier(*controls, steps=24):
    """Points along a cubic Bezier curve (four control points)."""
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = controls
    points = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        points.append((u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                       u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3))
    return points


def path(*segments):
    """Joins curves end to start, dropping the repeated joint."""
    points = []
    for segment in segments:
        points.extend(segment[1:] if points else segment)
    return points


def mirror(points):
    return [(WIDTH - x, y) for (x, y) in reversed(points)]


# --- The frame -----------------------------------------------------------------------
# From the outside in: a black rule, a white gap, a black band carrying white diamonds
# and dots with a rosette at each corner, a white gap, a black rule. Every step is 3
# pixels, the band 12.
RULE = 3
BAND = 12
BAND_OUTER = RULE + 3
BAND_INNER = BAND_OUTER + BAND
SCENE = BAND_INNER + 3 + RULE  # where the scene inside the frame starts


def band_ornaments(picture, length, place):
    """Diamonds and dots along one side of the band; place(t) maps a distance along the
    side to the centre of the band at that distance."""
    start = BAND_INNER + 3
    usable = length - 2 * start
    count = max(2, round(usable / 11))
    if count % 2 == 0:
        count += 1
    for i in range(count):
        t = start + usable * (i + 0.5) / count
        x, y = place(t)
        if i % 2 == 0:
            picture.polygon([(x, y - 4.6), (x + 4.6, y), (x, y + 4.6), (x - 4.6, y)], WHITE)
        else:
            picture.ellipse(x, y, 1.9, 1.9, WHITE)


def draw_frame(picture):
    picture.rect(0, 0, WIDTH, HEIGHT, BLACK)
    picture.rect(RULE, RULE, WIDTH - RULE, HEIGHT - RULE, WHITE)
    picture.rect(BAND_OUTER, BAND_OUTER, WIDTH - BAND_OUTER, HEIGHT - BAND_OUTER, BLACK)
    picture.rect(BAND_INNER, BAND_INNER, WIDTH - BAND_INNER, HEIGHT - BAND_INNER, WHITE)
    picture.rect(SCENE - RULE, SCENE - RULE, WIDTH - SCENE + RULE, HEIGHT - SCENE + RULE, BLACK)
    picture.rect(SCENE, SCENE, WIDTH - SCENE, HEIGHT - SCENE, WHITE)

    middle = (BAND_OUTER + BAND_INNER) / 2
    band_ornaments(picture, WIDTH, lambda t: (t, middle))
    band_ornaments(picture, WIDTH, lambda t: (t, HEIGHT - middle))
    band_ornaments(picture, HEIGHT, lambda t: (middle, t))
    band_ornaments(picture, HEIGHT, lambda t: (WIDTH - middle, t))

    # Corner rosettes: a white square set in the band with a black dot at its heart.
    for cx in (middle, WIDTH - middle):
        for cy in (middle, HEIGHT - middle):
            picture.rect(cx - 7.5, cy - 7.5, cx + 7.5, cy + 7.5, BLACK)
            picture.ellipse(cx, cy, 6.2, 6.2, WHITE)
            picture.ellipse(cx, cy, 2.2, 2.2, BLACK)


# --- The arch and the sky ---------------------------------------------------------------
ARCH_INSET = 6
ARCH_LEFT = SCENE + ARCH_INSET
ARCH_RIGHT = WIDTH - SCENE - ARCH_INSET
ARCH_RADIUS = (ARCH_RIGHT - ARCH_LEFT) / 2
ARCH_TOP = SCENE + ARCH_INSET
ARCH_SPRING = ARCH_TOP + ARCH_RADIUS  # where the round top meets the straight sides
SKY_BOTTOM = HEIGHT - SCENE - ARCH_INSET


def arch(inset):
    r = ARCH_RADIUS - inset
    return [(ARCH_LEFT + inset, SKY_BOTTOM - inset)] + \
        ellipse_points(CENTRE, ARCH_SPRING, r, r, 180, 360, 90) + \
        [(ARCH_RIGHT - inset, SKY_BOTTOM - inset)]


def draw_sky(picture):
    # A black rule around the arch, a white gap, and the night inside.
    outer = arch(-4)
    picture.polygon(outer, BLACK)
    picture.polygon(arch(-1), WHITE)
    picture.polygon(arch(2), BLACK)
    # Small stars in the spandrels beside the arch.
    for x in (SCENE + 9, WIDTH - SCENE - 9):
        star(picture, x, SCENE + 9, 5, BLACK)


def star(picture, x, y, size, value):
    """A four-pointed star: two thin diamonds crossed."""
    arm = size
    waist = max(1.6, size * 0.3)
    picture.polygon([(x, y - arm), (x + waist, y), (x, y + arm), (x - waist, y)], value)
    picture.polygon([(x - arm, y), (x, y - waist), (x + arm, y), (x, y + waist)], value)


STARS = [
    # (x, y, size): four-pointed stars
    (62, 78, 7), (178, 74, 6), (84, 46, 4), (156, 46, 4), (56, 132, 5), (186, 128, 7),
    (68, 190, 4), (178, 186, 5), (50, 236, 6), (192, 232, 4), (60, 272, 4), (189, 270, 6),
]
DOTS = [
    (48, 104), (98, 60), (142, 58), (194, 102), (80, 110), (164, 104), (46, 164),
    (198, 160), (82, 160), (160, 150), (56, 212), (190, 208), (44, 262), (200, 250),
    (74, 246), (170, 246), (110, 40), (132, 40),
]


def draw_stars(picture):
    for x, y, size in STARS:
        star(picture, x, y, size, WHITE)
    for x, y in DOTS:
        picture.rect(x - 1.5, y - 1.5, x + 1.5, y + 1.5, WHITE)


# --- The waves she stands on -------------------------------------------------------------
def draw_waves(picture):
    left = ARCH_LEFT + 2
    right = ARCH_RIGHT - 2
    for row, (y, phase) in enumerate(((SKY_BOTTOM - 24, 0.0), (SKY_BOTTOM - 14, 0.5),
                                      (SKY_BOTTOM - 4, 0.0))):
        period = 22
        points = []
        x = left
        while x <= right:
            t = (x - left) / period + phase
            points.append((x, y - 3.2 * abs(math.sin(math.pi * t))))
            x += 1
        picture.stroke(points, 3, WHITE)


# --- The moon ------------------------------------------------------------------------------
MOON_X = CENTRE
MOON_Y = 76
MOON_R = 27
MOON_HOLLOW_Y = MOON_Y - 11
MOON_HOLLOW_R = 25


def draw_moon(picture):
    # A glow of short rays around it, then the crescent, horns up like a bowl.
    for i in range(15):
        a = math.radians(200 + i * 140 / 14)
        r1, r2 = MOON_R + 6, MOON_R + 12
        picture.stroke([(MOON_X + r1 * math.cos(a), MOON_Y + r1 * math.sin(a)),
                        (MOON_X + r2 * math.cos(a), MOON_Y + r2 * math.sin(a))], 2.6, WHITE)
    picture.ellipse(MOON_X, MOON_Y, MOON_R + 3, MOON_R + 3, BLACK)
    picture.ellipse(MOON_X, MOON_Y, MOON_R, MOON_R, WHITE)
    picture.ellipse(MOON_X, MOON_HOLLOW_Y, MOON_HOLLOW_R, MOON_HOLLOW_R, BLACK)


# --- The woman ------------------------------------------------------------------------------
HEAD_X = CENTRE
HEAD_Y = 134
HEAD_RX = 11
HEAD_RY = 14

# The right half of her outline (as we look at her), from the neck round to the hem,
# mirrored for the left half; the gown's train then sweeps out to the right.
SHOULDER_Y = 160
WAIST_Y = 206


def gown_outline():
    right = path(
        [(123, HEAD_Y + 12), (123, SHOULDER_Y - 7)],
        bezier((123, SHOULDER_Y - 7), (128, SHOULDER_Y - 4), (136, SHOULDER_Y - 3),
               (141, SHOULDER_Y + 2)),
        bezier((141, SHOULDER_Y + 2), (141, 180), (136, 194), (131, WAIST_Y)),
        bezier((131, WAIST_Y), (140, 236), (158, 264), (174, 290)),
    )
    left = mirror(right)
    # The hem: small scallops from her right side round to the left.
    hem = []
    x0, x1 = 174, 66
    for i in range(1, 29):
        t = i / 28
        x = x0 + (x1 - x0) * t
        hem.append((x, 291 + 2.5 * math.sin(t * math.pi * 7)))
    return right + hem + left[1:]


def train_outline():
    # The train blown out to the right behind her, tapering to a point.
    return path(
        bezier((148, 240), (166, 260), (188, 270), (208, 272)),
        bezier((208, 272), (198, 278), (192, 286), (190, 292)),
        bezier((190, 292), (182, 293), (174, 292), (166, 291)),
        [(166, 291), (148, 240)],
    )


SHOULDER = (137, SHOULDER_Y + 3)
ELBOW = (157, 124)
HAND = (147, 84)


def sleeve(side):
    """The wide sleeve that falls from her raised arm like a wing, on her right (side 1)
    or left."""
    points = path(
        bezier((HAND[0] + 3, HAND[1] + 14), (ELBOW[0] - 2, ELBOW[1] - 8), (ELBOW[0] + 2, ELBOW[1] - 2),
               (ELBOW[0] + 4, ELBOW[1] + 2)),
        bezier((ELBOW[0] + 4, ELBOW[1] + 2), (178, 146), (184, 176), (180, 208)),
        bezier((180, 208), (170, 200), (162, 204), (154, 214)),
        bezier((154, 214), (150, 200), (142, 190), (138, 182)),
        [SHOULDER],
    )
    return points if side > 0 else mirror(points)


def arm(side):
    """Shoulder, elbow and hand of the raised arm."""
    points = path(
        bezier(SHOULDER, (144, 150), (152, 136), ELBOW),
        bezier(ELBOW, (158, 110), (153, 94), HAND),
    )
    return points if side > 0 else mirror(points)


def hair_outline():
    # Long hair over her crown, falling past her cheeks and over her shoulders in waves;
    # on her right the wind lifts the ends.
    x, y = HEAD_X, HEAD_Y
    return path(
        bezier((x, y - 21), (x + 20, y - 22), (x + 20, y - 4), (x + 17, y + 10)),
        bezier((x + 17, y + 10), (x + 15, y + 22), (x + 22, y + 28), (x + 19, y + 38)),
        bezier((x + 19, y + 38), (x + 24, y + 44), (x + 30, y + 44), (x + 36, y + 40)),
        bezier((x + 36, y + 40), (x + 32, y + 48), (x + 24, y + 54), (x + 14, y + 52)),
        bezier((x + 14, y + 52), (x + 12, y + 42), (x + 6, y + 34), (x + 7, y + 24)),
        [(x - 7, y + 24)],
        bezier((x - 7, y + 24), (x - 6, y + 34), (x - 10, y + 44), (x - 8, y + 54)),
        bezier((x - 8, y + 54), (x - 16, y + 52), (x - 22, y + 46), (x - 20, y + 38)),
        bezier((x - 20, y + 38), (x - 22, y + 28), (x - 15, y + 22), (x - 17, y + 10)),
        bezier((x - 17, y + 10), (x - 20, y - 4), (x - 20, y - 22), (x, y - 21)),
    )


def draw_woman(picture):
    # Everything of her is edged in black where it meets the sky, so that the white of
    # her gown stands clear of the white stars and waves.
    for side in (1, -1):
        picture.polygon(sleeve(side), WHITE)
        picture.stroke(sleeve(side), 3, BLACK, closed=True)

    # Arms, with hands closed on the moon's rim; the gown covers where they start.
    for side in (1, -1):
        points = arm(side)
        picture.taper(points, 11, 8.5, BLACK)
        picture.taper(points, 6.5, 4.5, WHITE)
        hx, hy = points[-1]
        picture.ellipse(hx, hy, 5.5, 5.5, BLACK)
        picture.ellipse(hx, hy, 3.4, 3.4, WHITE)

    picture.polygon(train_outline(), WHITE)
    picture.stroke(train_outline(), 3, BLACK, closed=True)
    gown = gown_outline()
    picture.polygon(gown, WHITE)
    picture.stroke(gown, 3, BLACK, closed=True)

    # Hair: a black mass with a white rim and white strands.
    hair = hair_outline()
    picture.stroke(hair, 6, WHITE, closed=True)
    picture.polygon(hair, BLACK)
    for side in (1, -1):
        strand = bezier((HEAD_X + 15, HEAD_Y + 14), (HEAD_X + 13, HEAD_Y + 24),
                        (HEAD_X + 18, HEAD_Y + 32), (HEAD_X + 15, HEAD_Y + 44))
        picture.stroke(strand if side > 0 else mirror(strand), 2.4, WHITE)

    # Face and neck.
    picture.ellipse(HEAD_X, HEAD_Y, HEAD_RX + 2, HEAD_RY + 2, BLACK)
    picture.rect(HEAD_X - 5.5, HEAD_Y + 6, HEAD_X + 5.5, SHOULDER_Y - 4, BLACK)
    picture.ellipse(HEAD_X, HEAD_Y, HEAD_RX, HEAD_RY, WHITE)
    picture.rect(HEAD_X - 3.5, HEAD_Y + 10, HEAD_X + 3.5, SHOULDER_Y - 2, WHITE)
    # The hair over the brow, parted in the middle.
    picture.polygon(path(
        bezier((HEAD_X - 12, HEAD_Y + 2), (HEAD_X - 10, HEAD_Y - 12), (HEAD_X - 4, HEAD_Y - 13),
               (HEAD_X, HEAD_Y - 9)),
        bezier((HEAD_X, HEAD_Y - 9), (HEAD_X + 4, HEAD_Y - 13), (HEAD_X + 10, HEAD_Y - 12),
               (HEAD_X + 12, HEAD_Y + 2)),
        [(HEAD_X + 13, HEAD_Y - 16), (HEAD_X - 13, HEAD_Y - 16)],
    ), BLACK)
    # Closed eyes, lids lowered, and the mouth.
    for side in (1, -1):
        picture.stroke([(HEAD_X + side * 2.5, HEAD_Y + 1), (HEAD_X + side * 5, HEAD_Y + 2.2),
                        (HEAD_X + side * 7.5, HEAD_Y + 1)], 2.4, BLACK)
    picture.stroke([(HEAD_X - 2, HEAD_Y + 8.5), (HEAD_X + 2, HEAD_Y + 8.5)], 2.6, BLACK)

    # A necklace at the foot of her throat, a girdle at her waist with its hanging knot,
    # and the folds of the gown.
    picture.stroke(bezier((113, SHOULDER_Y - 3), (115, SHOULDER_Y + 4), (125, SHOULDER_Y + 4),
                          (127, SHOULDER_Y - 3)), 2.6, BLACK)
    picture.ellipse(HEAD_X, SHOULDER_Y + 6, 2.6, 2.6, BLACK)
    picture.stroke([(108, WAIST_Y), (132, WAIST_Y)], 3.5, BLACK)
    picture.stroke(bezier((120, WAIST_Y), (118, WAIST_Y + 10), (123, WAIST_Y + 18),
                          (120, WAIST_Y + 28)), 3, BLACK)
    for top, bottom, bend in (((112, 214), (92, 284), -6), ((124, 222), (130, 288), 4),
                              ((130, 214), (156, 282), 6), ((116, 240), (108, 288), -3),
                              ((160, 258), (190, 276), 2)):
        (x0, y0), (x1, y1) = top, bottom
        picture.stroke(bezier((x0, y0), (x0 + bend, (2 * y0 + y1) / 3),
                              (x1 + bend, (y0 + 2 * y1) / 3), (x1, y1)), 2.6, BLACK)
    # Folds of the sleeves.
    for side in (1, -1):
        for x0, y0, x1, y1 in ((162, 136, 170, 200), (152, 150, 160, 206)):
            points = bezier((x0, y0), (x0 + 6, y0 + 18), (x1 - 2, y1 - 18), (x1, y1))
            picture.stroke(points if side > 0 else mirror(points), 2.4, BLACK)


def draw():
    picture = Picture(WIDTH, HEIGHT)
    draw_frame(picture)
    draw_sky(picture)
    draw_stars(picture)
    draw_waves(picture)
    draw_moon(picture)
    draw_woman(picture)
    return picture


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    output = os.path.join(here, 'moonraiser.pbm')
    preview = None
    args = argv[1:]
    while args:
        arg = args.pop(0)
        if arg == '--preview' and args:
            preview = args.pop(0)
        else:
            output = arg
    picture = draw()
    with open(output, 'wb') as out:
        out.write(picture.pbm())
    if preview:
        os.makedirs(preview, exist_ok=True)
        with open(os.path.join(preview, 'picture-full.png'), 'wb') as out:
            out.write(picture.png(3))
        with open(os.path.join(preview, 'picture-window.png'), 'wb') as out:
            out.write(picture.stretched(SHOWN_WIDTH, SHOWN_HEIGHT).png(3))


if __name__ == '__main__':
    main(sys.argv)
