#!/usr/bin/env python3
"""Writes a generated G-code program of N lines (default 1,000,000) for the benchmarks.

    make_big_gcode.py OUT.ngc [LINES] [--no-z]

G1 moves, a feed change on a line of its own every 100 lines, an arc every 10,000 lines and an
expression with a variable every 1,000, in inches. With --no-z the program never sets Z (a
plotter or laser program): its first moves stay unresolved to the end.
"""
import sys


def main():
    args = [a for a in sys.argv[1:] if a != "--no-z"]
    no_z = len(args) != len(sys.argv) - 1
    out = args[0]
    lines = int(args[1]) if len(args) > 1 else 1_000_000
    if no_z:
        parts = ["G20 G90 G17\n#1=0.25\nG0 X0 Y0\nG1 F20\n"]
    else:
        parts = ["G20 G90 G17\n#1=0.25\nG0 X0 Y0 Z0.1\nG1 Z-0.05 F20\n"]
    x = 0.0
    with open(out, "w", encoding="ascii") as f:
        for i in range(4, lines):
            if i % 10_000 == 0:
                parts.append("G2 X%.4f Y0.0000 I0.5000 J0\n" % (x + 1.0))
                x += 1.0
            elif i % 1_000 == 0:
                parts.append("G1 X[%.4f+#1*2] Y[SIN[30]]\n" % x)
                x += 0.5
            elif i % 100 == 0:
                # A feed change on a line of its own: the program stays under the reader's
                # 5,000,000 moves even with the arcs' line pieces.
                parts.append("F%d\n" % (30 if i % 200 == 0 else 20))
            else:
                x += 0.001
                y = 0.0 if (i + 1) % 10_000 == 0 else (i % 7) * 0.01
                parts.append("G1 X%.4f Y%.4f\n" % (x, y))
            if len(parts) >= 100_000:
                f.write("".join(parts))
                parts.clear()
        parts.append("M2\n")
        f.write("".join(parts))


if __name__ == "__main__":
    main()
