#!/usr/bin/env python3
"""Writes a binary STL of about a million triangles (default) for the render benchmark.

    make_big_stl.py OUT.stl [TRIANGLES]          a wavy height field: triangles share corners
    make_big_stl.py --soup OUT.stl [TRIANGLES]   a "triangle soup": small slivers on a sphere,
                                                 no two triangles sharing a corner

The height field has about half as many points as triangles, as a closed mesh has. The soup is
what scanners and some exporters write: each triangle's three corners are its own points, so
nothing can be welded and every edge is an edge of one triangle only.
"""
import math
import struct
import sys

TRIANGLE = struct.Struct("<12fH")


def write_stl(out, header, count, rows):
    """Writes `count` triangles; `rows` yields lists of packed records."""
    with open(out, "wb") as f:
        f.write(header.ljust(80, b" "))
        f.write(struct.pack("<I", count))
        for records in rows:
            f.write(b"".join(records))


def height_field(wanted):
    n = max(2, math.ceil(math.sqrt(wanted / 2)) + 1)  # n x n points, 2 (n-1)^2 triangles
    count = 2 * (n - 1) ** 2
    h = [[math.sin(i * 0.05) * math.cos(j * 0.07) * 5.0 for j in range(n)] for i in range(n)]

    def rows():
        pack = TRIANGLE.pack
        for i in range(n - 1):
            records = []
            for j in range(n - 1):
                a = (i, j, h[i][j])
                b = (i + 1, j, h[i + 1][j])
                c = (i + 1, j + 1, h[i + 1][j + 1])
                d = (i, j + 1, h[i][j + 1])
                records.append(pack(0, 0, 1, *a, *b, *c, 0))
                records.append(pack(0, 0, 1, *a, *c, *d, 0))
            yield records

    return count, rows


def sphere_soup(count):
    # Centres on a golden-angle spiral over a sphere of radius 50, so they are evenly spread and
    # the file is the same on every run; each sliver is about as long as the spacing of the
    # centres and a tenth as wide, lying in the sphere's tangent plane.
    radius = 50.0
    spacing = radius * math.sqrt(4.0 * math.pi / count)
    length = 1.2 * spacing
    width = 0.1 * spacing
    golden = math.pi * (3.0 - math.sqrt(5.0))

    def rows():
        pack = TRIANGLE.pack
        block = 65536
        for start in range(0, count, block):
            records = []
            for i in range(start, min(count, start + block)):
                z = 1.0 - 2.0 * (i + 0.5) / count
                r = math.sqrt(max(0.0, 1.0 - z * z))
                theta = golden * i
                ct, st = math.cos(theta), math.sin(theta)
                px, py, pz = radius * r * ct, radius * r * st, radius * z
                # e1 along the circle of latitude, e2 towards the pole: both tangent, unit.
                e1x, e1y = -st, ct
                e2x, e2y, e2z = -z * ct, -z * st, r
                bx, by = px + length * e1x, py + length * e1y
                cx = px + 0.5 * length * e1x + width * e2x
                cy = py + 0.5 * length * e1y + width * e2y
                cz = pz + width * e2z
                records.append(pack(r * ct, r * st, z, px, py, pz, bx, by, pz, cx, cy, cz, 0))
            yield records

    return count, rows


def main():
    args = sys.argv[1:]
    soup = bool(args) and args[0] == "--soup"
    if soup:
        args = args[1:]
    if not 1 <= len(args) <= 2:
        sys.exit(__doc__)
    out = args[0]
    wanted = int(args[1]) if len(args) > 1 else 1_000_000
    if soup:
        count, rows = sphere_soup(max(1, wanted))
        header = b"triangle soup: slivers on a sphere, for the render benchmark"
    else:
        count, rows = height_field(wanted)
        header = b"wavy height field for the render benchmark"
    write_stl(out, header, count, rows())
    print(f"{out}: {count} triangles{' (soup)' if soup else ''}")


if __name__ == "__main__":
    main()
