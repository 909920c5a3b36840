#!/usr/bin/env python3
"""Draws Quorvane's icons: the program (a form card on a blue tile) and its document windows (a
form page). Writes PNG files at the sizes the desktop asks for and one SVG of each, from the same
shapes, into app/shell/resources/icons. Needs only the standard library."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'app', 'shell',
                   'resources', 'icons')

BLUE = (0x1f, 0x4e, 0x8c, 255)
WHITE = (0xff, 0xff, 0xff, 255)
PAPER = (0xfb, 0xfa, 0xf4, 255)
LABEL = (0x8a, 0x94, 0xa6, 255)
LINE = (0x2b, 0x3a, 0x55, 255)
GREEN = (0x2e, 0x9e, 0x5b, 255)

# Shapes in a 64 x 64 box: (kind, colour, geometry).
#   rect: x0 y0 x1 y1 radius; frame: x0 y0 x1 y1 width; line: points width.
FORM_ROWS = [
    ('rect', LABEL, (17, 21, 27, 24, 1)), ('frame', LINE, (30, 19, 48, 26, 1.5)),
    ('rect', LABEL, (17, 32, 27, 35, 1)), ('frame', LINE, (30, 30, 48, 37, 1.5)),
    ('frame', LINE, (17, 41, 24, 48, 1.5)), ('line', GREEN, ((18.5, 44.5), (20.5, 46.5),
                                                             (25.5, 39.5)), 2.2),
    ('rect', LABEL, (28, 43, 42, 46, 1)),
]
PROGRAM = [('rect', BLUE, (2, 2, 62, 62, 12)), ('rect', PAPER, (11, 12, 53, 54, 4))] + FORM_ROWS
DOCUMENT = [('rect', LINE, (9, 4, 55, 60, 3)), ('rect', PAPER, (10.5, 5.5, 53.5, 58.5, 2)),
            ('rect', BLUE, (10.5, 5.5, 53.5, 13, 2))] + FORM_ROWS


def inside_rect(x, y, g):
    x0, y0, x1, y1, r = g
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_frame(x, y, g):
    x0, y0, x1, y1, w = g
    return inside_rect(x, y, (x0, y0, x1, y1, 0)) and not inside_rect(
        x, y, (x0 + w, y0 + w, x1 - w, y1 - w, 0))


def near_line(x, y, points, width):
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2:
            return True
    return False


def colour_at(shapes, x, y):
    colour = (0, 0, 0, 0)
    for shape in shapes:
        kind, c = shape[0], shape[1]
        hit = (inside_rect(x, y, shape[2]) if kind == 'rect' else
               inside_frame(x, y, shape[2]) if kind == 'frame' else
               near_line(x, y, shape[2], shape[3]))
        if hit:
            colour = c
    return colour


def render(shapes, size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 64 / size
                    y = (py + (sy + 0.5) / samples) * 64 / size
                    r, g, b, a = colour_at(shapes, x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                              round(acc[2] / acc[3]), round(alpha)])
        rows.append(bytes(row))
    return rows


def write_png(path, rows, size):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    raw = b''.join(b'\x00' + r for r in rows)
    data = (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def svg(shapes):
    def fill(c):
        return '#%02x%02x%02x' % c[:3]
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">']
    for shape in shapes:
        kind, c = shape[0], shape[1]
        if kind == 'rect':
            x0, y0, x1, y1, r = shape[2]
            parts.append('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                         % (x0, y0, x1 - x0, y1 - y0, r, fill(c)))
        elif kind == 'frame':
            x0, y0, x1, y1, w = shape[2]
            parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="none" stroke="%s" '
                         'stroke-width="%g"/>' % (x0 + w / 2, y0 + w / 2, x1 - x0 - w,
                                                  y1 - y0 - w, fill(c), w))
        else:
            points = ' '.join('%g,%g' % p for p in shape[2])
            parts.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="%g" '
                         'stroke-linecap="round" stroke-linejoin="round"/>'
                         % (points, fill(c), shape[3]))
    parts.append('</svg>')
    return '\n'.join(parts) + '\n'


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shapes, sizes in (('quorvane', PROGRAM, (16, 32, 48, 64, 128, 256)),
                                ('document', DOCUMENT, (32,))):
        for size in sizes:
            write_png(os.path.join(OUT, '%s-%d.png' % (name, size)), render(shapes, size), size)
        with open(os.path.join(OUT, '%s.svg' % name), 'w') as f:
            f.write(svg(shapes))


if __name__ == '__main__':
    main()
