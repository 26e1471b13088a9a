#!/usr/bin/env python3
"""The trend's colours as a colour-blind or low-vision viewer sees them: WCAG 2.1 contrast ratios
of the zones to each other and of the default lines (the personal best, the six series) to every
zone, and the CIE76 colour difference of neighbouring zones for normal vision and under the
Machado (2009, severity 1) deuteranopia and protanopia simulations.

Usage: trend_colours.py SRC_DIR [--check]

The colours are read from src/charts/TrendGeometry.h and src/base/SystemSettings.h (stored as
0xBBGGRR); the defaults before the accessibility change are kept below for the comparison.
With --check, exits 1 when a default line has less than 3:1 against a zone."""

import math
import pathlib
import re
import sys

BEFORE = {  # RGB, the defaults up to the accessibility change
    "personal best": (255, 200, 100), "FVC": (82, 145, 158), "FEV1": (255, 0, 255),
    "FEF25": (255, 0, 0), "FEF75": (194, 169, 46), "FEF2575": (153, 51, 0), "PEF": (68, 65, 175),
}
SERIES_KEYS = [("FVC", "fvcColor"), ("FEV1", "fev1Color"), ("FEF25", "fef50Color"),
               ("FEF75", "fef75Color"), ("FEF2575", "fef2575Color"), ("PEF", "refColor")]
ZONES = [("green", "kTrendGreen"), ("yellow", "kTrendYellow"), ("red", "kTrendRed")]

PROTANOPIA = [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216],
              [-0.003882, -0.048116, 1.051998]]
DEUTERANOPIA = [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413],
                [-0.011820, 0.042940, 0.968881]]


def linear(c):
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def encoded(v):
    v = min(max(v, 0.0), 1.0)
    return 255 * (12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055)


def luminance(rgb):
    r, g, b = map(linear, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    hi, lo = sorted((luminance(a), luminance(b)), reverse=True)
    return (hi + 0.05) / (lo + 0.05)


def lab(rgb):
    r, g, b = map(linear, rgb)
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883
    f = lambda t: t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    return 116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))


def simulate(rgb, m):
    lin = list(map(linear, rgb))
    return tuple(encoded(sum(m[i][j] * lin[j] for j in range(3))) for i in range(3))


def delta_e(a, b):
    return math.dist(lab(a), lab(b))


def rgb_of(bgr):
    return (bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF)


def read(src):
    text = (src / "charts/TrendGeometry.h").read_text("utf-8")
    text += (src / "base/SystemSettings.h").read_text("utf-8")
    def value(name):
        m = re.search(r"\b" + name + r"\s*=\s*0x([0-9A-Fa-f]{6})", text)
        return rgb_of(int(m.group(1), 16))
    zones = {z: value(c) for z, c in ZONES}
    lines = {"personal best": value("kTrendBestColour")}
    lines.update({s: value(k) for s, k in SERIES_KEYS})
    return zones, lines


def report(title, zones, lines):
    print(f"{title}")
    names = [z for z, _ in ZONES]
    for a, b in zip(names, names[1:]):
        print(f"  zones {a}/{b}: {contrast(zones[a], zones[b]):.2f}:1")
    print(f"  zones green/red: {contrast(zones['green'], zones['red']):.2f}:1")
    worst = 99.0
    for name, rgb in lines.items():
        ratios = [contrast(rgb, zones[z]) for z in names]
        worst = min(worst, *ratios)
        print(f"  {name:14} against green/yellow/red: " +
              " / ".join(f"{r:.2f}" for r in ratios) + ":1")
    g, r = zones["green"], zones["red"]
    print(f"  green/red colour difference (CIE76): normal {delta_e(g, r):.1f}, "
          f"deuteranopia {delta_e(simulate(g, DEUTERANOPIA), simulate(r, DEUTERANOPIA)):.1f}, "
          f"protanopia {delta_e(simulate(g, PROTANOPIA), simulate(r, PROTANOPIA)):.1f}")
    return worst


def main():
    src = pathlib.Path(sys.argv[1])
    zones, lines = read(src)
    report("before", zones, BEFORE)
    worst = report("now", zones, lines)
    print("  zones told apart by their hatching (none, one way, both ways), not by hue alone")
    if "--check" in sys.argv and worst < 3.0:
        print(f"a default line has {worst:.2f}:1 against a zone; 3:1 is asked")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
