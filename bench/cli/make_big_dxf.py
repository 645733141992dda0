#!/usr/bin/env python3
"""Writes a generated DXF drawing of N entities (default 100,000) in millimetres.

    make_big_dxf.py OUT.dxf [ENTITIES]

Lines, small circles, arcs and bulged LWPOLYLINEs in turn on a grid, on four layers (small
enough that a million entities stay within the reader's 10,000,000 segments).
"""
import sys


def num(v):
    return repr(float(v)) if v != int(v) else str(int(v))


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    parts = ["999\ngenerated benchmark drawing\n0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n"
             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"]
    with open(out, "w", encoding="ascii") as f:
        for i in range(count):
            x, y = (i % 300) * 20.0, (i // 300) * 20.0
            kind = i % 4
            if kind == 0:
                parts.append("0\nLINE\n8\n0\n10\n%s\n20\n%s\n11\n%s\n21\n%s\n"
                             % (num(x), num(y), num(x + 15.5), num(y + 7.25)))
            elif kind == 1:
                parts.append("0\nCIRCLE\n8\nCUT\n10\n%s\n20\n%s\n40\n%s\n"
                             % (num(x + 8), num(y + 8), num(0.25 + (i % 3) * 0.1)))
            elif kind == 2:
                parts.append("0\nARC\n8\nENGRAVE\n10\n%s\n20\n%s\n40\n0.5\n50\n%s\n51\n%s\n"
                             % (num(x + 8), num(y + 8), num(i % 360), num((i * 7) % 360)))
            else:
                p = ["0\nLWPOLYLINE\n8\nWalls\n90\n4\n70\n1\n"]
                for k in range(4):
                    p.append("10\n%s\n20\n%s\n" % (num(x + (12 if k in (1, 2) else 0)),
                                                   num(y + (12 if k >= 2 else 0))))
                    if k == 1:
                        p.append("42\n0.4142\n")
                parts.append("".join(p))
            if len(parts) >= 50_000:
                f.write("".join(parts))
                parts.clear()
        parts.append("0\nENDSEC\n0\nEOF\n")
        f.write("".join(parts))


if __name__ == "__main__":
    main()
