#!/usr/bin/env python3
"""An independent implementation of the GLI Global (2022) equations, straight from the CSV files in
data/gli-global and the method their README gives. Standard library only.

  gli_reference.py table        the rows of GliGlobalTest's reference table, as C++ initialisers
                                (run once; the output is pasted into the test)
  gli_reference.py grid N SEED  N random patients, one line each:
                                sex age height fev1 fvc, then predicted, LLN and z of FEV1, FVC
                                and FEV1/FVC, every number as repr() (it reads back exactly)
"""
import csv
import math
import os
import random
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "gli-global")
MEASURES = ["FEV1", "FVC", "FEV1FVC"]
SEXES = {0: "female", 1: "male"}


def load():
    coef = {}
    with open(os.path.join(DATA, "coefficients.csv"), newline="") as f:
        for row in csv.DictReader(f):
            coef[(row["measure"], row["sex"])] = {k: float(row[k]) for k in
                                                  ("a0", "a1", "a2", "b0", "b1", "c0", "c1")}
    splines = {}
    for m in MEASURES:
        for s in SEXES.values():
            with open(os.path.join(DATA, f"splines_{m}_{s}.csv"), newline="") as f:
                splines[(m, s)] = [tuple(float(x) for x in (r["age"], r["Mspline"], r["Sspline"],
                                                             r["Lspline"]))
                                   for r in csv.DictReader(f)]
    return coef, splines


COEF, SPLINES = load()


def lms(measure, sex, age, height):
    """(L, M, S), or None where the equations do not apply."""
    if sex not in SEXES or not (3 <= age <= 95) or not (height > 0):
        return None
    c = COEF[(measure, SEXES[sex])]
    rows = SPLINES[(measure, SEXES[sex])]
    i = math.floor((age - 3) / 0.25)
    if age == 95:
        i = 367
    lo, hi = rows[i], rows[i + 1]
    t = (age - lo[0]) / 0.25
    msp = lo[1] + t * (hi[1] - lo[1])
    ssp = lo[2] + t * (hi[2] - lo[2])
    lsp = lo[3] + t * (hi[3] - lo[3])
    m = math.exp(c["a0"] + c["a1"] * math.log(height) + c["a2"] * math.log(age) + msp)
    s = math.exp(c["b0"] + c["b1"] * math.log(age) + ssp)
    l = c["c0"] + c["c1"] * math.log(age) + lsp
    return l, m, s


def lln(l, m, s):
    return m * (1 - 1.645 * l * s) ** (1 / l)


def z(l, m, s, measured):
    return ((measured / m) ** l - 1) / (l * s)


def evaluate(sex, age, height, fev1, fvc):
    """predicted, LLN and z of FEV1, FVC and FEV1/FVC (nine numbers)."""
    measured = {"FEV1": fev1, "FVC": fvc, "FEV1FVC": fev1 / fvc}
    pred, low, zs = [], [], []
    for m in MEASURES:
        L, M, S = lms(m, sex, age, height)
        pred.append(M)
        low.append(lln(L, M, S))
        zs.append(z(L, M, S, measured[m]))
    return pred + low + zs


# sex, age, height, measured FEV1, measured FVC: both sexes, ages 3 to 95 on and between the
# quarter-year rows (both ends of the tables included), short and tall for the age, normal and
# abnormal lungs.
TABLE = [
    (1, 3.0, 90, 0.75, 0.85),
    (0, 4.0, 95, 0.85, 0.98),
    (1, 4.1, 98, 0.70, 0.95),
    (0, 5.6, 100, 0.95, 1.10),
    (1, 6.87, 130, 1.40, 1.55),
    (0, 8.3, 120, 1.40, 1.60),
    (1, 10.125, 150, 2.30, 2.60),
    (0, 11.9, 160, 2.40, 2.90),
    (1, 13.33, 140, 1.80, 2.70),
    (0, 15.5, 175, 3.20, 3.80),
    (1, 17.9, 195, 4.40, 5.30),
    (0, 21.01, 145, 2.10, 2.60),
    (1, 25.55, 205, 3.20, 6.00),
    (0, 30.0, 180, 3.00, 3.50),
    (1, 38.01, 160, 3.00, 3.60),
    (0, 44.2, 150, 1.50, 2.60),
    (1, 52.74, 185, 2.50, 3.40),
    (0, 59.87, 172, 2.50, 3.10),
    (1, 63.3, 155, 2.30, 3.00),
    (0, 71.49, 140, 1.20, 1.70),
    (1, 77.77, 190, 1.60, 3.80),
    (0, 85.6, 165, 1.70, 2.20),
    (1, 90.0, 150, 1.50, 2.00),
    (1, 90.0, 200, 2.60, 3.50),
    (0, 95.0, 155, 1.30, 1.90),
]


def print_table():
    for sex, age, height, fev1, fvc in TABLE:
        v = evaluate(sex, age, height, fev1, fvc)
        nums = ", ".join(repr(x) for x in v)
        print(f"    {{{sex}, {age!r}, {height}, {fev1!r}, {fvc!r}, {{{nums}}}}},")


def print_grid(n, seed):
    rng = random.Random(seed)
    for _ in range(n):
        sex = rng.randint(0, 1)
        age = rng.uniform(3, 95)
        height = rng.uniform(50, 230)
        l, m, s = lms("FEV1", sex, age, height)
        fev1 = m * rng.uniform(0.3, 1.3)
        l, m, s = lms("FVC", sex, age, height)
        fvc = m * rng.uniform(0.4, 1.3)
        v = [sex, age, height, fev1, fvc] + evaluate(sex, age, height, fev1, fvc)
        print(" ".join(repr(x) for x in v))


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "table":
        print_table()
    elif len(sys.argv) == 4 and sys.argv[1] == "grid":
        print_grid(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(__doc__)
