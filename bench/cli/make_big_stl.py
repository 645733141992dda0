#!/usr/bin/env python3
"""Writes a binary STL of a wavy height field with about a million triangles (default).

    make_big_stl.py OUT.stl [TRIANGLES]
"""
import math
import struct
import sys


def main():
    out = sys.argv[1]
    wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    n = max(2, math.ceil(math.sqrt(wanted / 2)) + 1)  # n x n points, 2 (n-1)^2 triangles
    count = 2 * (n - 1) ** 2
    h = [[math.sin(i * 0.05) * math.cos(j * 0.07) * 5.0 for j in range(n)] for i in range(n)]
    tri = struct.Struct("<12fH")
    with open(out, "wb") as f:
        f.write(b"wavy height field for the render benchmark".ljust(80, b" "))
        f.write(struct.pack("<I", count))
        buf = bytearray()
        for i in range(n - 1):
            for j in range(n - 1):
                a = (i, j, h[i][j])
                b = (i + 1, j, h[i + 1][j])
                c = (i + 1, j + 1, h[i + 1][j + 1])
                d = (i, j + 1, h[i][j + 1])
                buf += tri.pack(0, 0, 1, *a, *b, *c, 0)
                buf += tri.pack(0, 0, 1, *a, *c, *d, 0)
            if len(buf) > 1 << 22:
                f.write(buf)
                buf.clear()
        f.write(buf)
    print(f"{out}: {count} triangles")


if __name__ == "__main__":
    main()
