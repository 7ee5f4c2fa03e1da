#!/usr/bin/env python3
"""Where the thermocouple conversion tables (src/measure/thermocouple_tables.cpp) come from.

The conversions evaluate one polynomial of degree 6 in single precision per range: temperature to
millivolts with one set of seven coefficients per type (two, split at 0 C, for types T, E and N), and
millivolts to temperature in a fixed number of segments per type. The international reference functions
of the thermocouple types (temperature to millivolts against a 0 C junction) use higher degrees, so each
range is fitted here to them: a near-minimax fit (Lawson's iteration on weighted least squares), with each
segment held to the reference value at its ends, so that neighbouring segments meet where the reference
does. The coefficients are then rounded to single precision and the constant term is set so that the
polynomial, evaluated in single precision as the logger does, gives the reference value at the join.

A reference-junction temperature is converted only inside the span where the type's forward conversion,
evaluated in single precision, stays within 0.1 C of the reference function: outside it the logger marks
the value not-a-number. The span is found here by walking out from the fitted range in steps of 0.01 C and
rounded inwards to whole degrees. It never reaches below the reference function's first temperature
unless the logger's reference-junction range (-55 to 85 C) needs it: types R and S (from -50 C) and B
(from 0 C, whose output below it is negligible and kept as the polynomial gives it) start at -55 C.

  python3 scripts/thermocouple_fit.py          # checks the reference functions, prints the tables
  python3 scripts/thermocouple_fit.py --write  # writes them into the source
  python3 scripts/thermocouple_fit.py --check  # prints the errors of the tables in the source

Plain Python 3, no other package. Nothing in the build runs it.
"""

import math
import re
import struct
import sys
from pathlib import Path

# ---- the reference functions: millivolts of a junction at t C against 0 C ----

# Per type: a list of (upper temperature bound of the range, coefficients c0..cn); the last range ends at
# the type's top temperature. Type K adds a0 exp(a1 (t - a2)^2) above 0 C.
REFERENCE = {
    "T": (-270.0, [
        (0.0, [0.0, 3.8748106364e-02, 4.4194434347e-05, 1.1844323105e-07, 2.0032973554e-08,
               9.0138019559e-10, 2.2651156593e-11, 3.6071154205e-13, 3.8493939883e-15, 2.8213521925e-17,
               1.4251594779e-19, 4.8768662286e-22, 1.0795539270e-24, 1.3945027062e-27, 7.9795153927e-31]),
        (400.0, [0.0, 3.8748106364e-02, 3.3292227880e-05, 2.0618243404e-07, -2.1882256846e-09,
                 1.0996880928e-11, -3.0815758772e-14, 4.5479135290e-17, -2.7512901673e-20]),
    ]),
    "E": (-270.0, [
        (0.0, [0.0, 5.8665508708e-02, 4.5410977124e-05, -7.7998048686e-07, -2.5800160843e-08,
               -5.9452583057e-10, -9.3214058667e-12, -1.0287605534e-13, -8.0370123621e-16,
               -4.3979497391e-18, -1.6414776355e-20, -3.9673619516e-23, -5.5827328721e-26,
               -3.4657842013e-29]),
        (1000.0, [0.0, 5.8665508710e-02, 4.5032275582e-05, 2.8908407212e-08, -3.3056896652e-10,
                  6.5024403270e-13, -1.9197495504e-16, -1.2536600497e-18, 2.1489217569e-21,
                  -1.4388041782e-24, 3.5960899481e-28]),
    ]),
    "K": (-270.0, [
        (0.0, [0.0, 3.9450128025e-02, 2.3622373598e-05, -3.2858906784e-07, -4.9904828777e-09,
               -6.7509059173e-11, -5.7410327428e-13, -3.1088872894e-15, -1.0451609365e-17,
               -1.9889266878e-20, -1.6322697486e-23]),
        (1372.0, [-1.7600413686e-02, 3.8921204975e-02, 1.8558770032e-05, -9.9457592874e-08,
                  3.1840945719e-10, -5.6072844889e-13, 5.6075059059e-16, -3.2020720003e-19,
                  9.7151147152e-23, -1.2104721275e-26]),
    ]),
    "J": (-210.0, [
        (760.0, [0.0, 5.0381187815e-02, 3.0475836930e-05, -8.5681065720e-08, 1.3228195295e-10,
                 -1.7052958337e-13, 2.0948090697e-16, -1.2538395336e-19, 1.5631725697e-23]),
        (1200.0, [2.9645625681e+02, -1.4976127786e+00, 3.1787103924e-03, -3.1847686701e-06,
                  1.5720819004e-09, -3.0691369056e-13]),
    ]),
    "B": (0.0, [
        (630.615, [0.0, -2.4650818346e-04, 5.9040421171e-06, -1.3257931636e-09, 1.5668291901e-12,
                   -1.6944529240e-15, 6.2290347094e-19]),
        (1820.0, [-3.8938168621e+00, 2.8571747470e-02, -8.4885104785e-05, 1.5785280164e-07,
                  -1.6835344864e-10, 1.1109794013e-13, -4.4515431033e-17, 9.8975640821e-21,
                  -9.3791330289e-25]),
    ]),
    "R": (-50.0, [
        (1064.18, [0.0, 5.28961729765e-03, 1.39166589782e-05, -2.38855693017e-08, 3.56916001063e-11,
                   -4.62347666298e-14, 5.00777441034e-17, -3.73105886191e-20, 1.57716482367e-23,
                   -2.81038625251e-27]),
        (1664.5, [2.95157925316e+00, -2.52061251332e-03, 1.59564501865e-05, -7.64085947576e-09,
                  2.05305291024e-12, -2.93359668173e-16]),
        (1768.1, [1.52232118209e+02, -2.68819888545e-01, 1.71280280471e-04, -3.45895706453e-08,
                  -9.34633971046e-15]),
    ]),
    "S": (-50.0, [
        (1064.18, [0.0, 5.40313308631e-03, 1.25934289740e-05, -2.32477968689e-08, 3.22028823036e-11,
                   -3.31465196389e-14, 2.55744251786e-17, -1.25068871393e-20, 2.71443176145e-24]),
        (1664.5, [1.32900444085e+00, 3.34509311344e-03, 6.54805192818e-06, -1.64856259209e-09,
                  1.29989605174e-14]),
        (1768.1, [1.46628232636e+02, -2.58430516752e-01, 1.63693574641e-04, -3.30439046987e-08,
                  -9.43223690612e-15]),
    ]),
    "N": (-270.0, [
        (0.0, [0.0, 2.6159105962e-02, 1.0957484228e-05, -9.3841111554e-08, -4.6412039759e-11,
               -2.6303357716e-12, -2.2653438003e-14, -7.6089300791e-17, -9.3419667835e-20]),
        (1300.0, [0.0, 2.5929394601e-02, 1.5710141880e-05, 4.3825627237e-08, -2.5261169794e-10,
                  6.4311819339e-13, -1.0063471519e-15, 9.9745338992e-19, -6.0863245607e-22,
                  2.0849229339e-25, -3.0682196151e-29]),
    ]),
}
K_EXPONENTIAL = (1.185976e-01, -1.183432e-04, 126.9686)

# Table values (mV, rounded to 1 uV) of the published reference tables, to check the functions above.
TABLE_POINTS = {
    "T": [(-200, -5.603), (-100, -3.379), (100, 4.279), (200, 9.288), (400, 20.872)],
    "E": [(-200, -8.825), (-100, -5.237), (100, 6.319), (500, 37.005), (1000, 76.373)],
    "K": [(-200, -5.891), (-100, -3.554), (100, 4.096), (200, 8.138), (500, 20.644), (1000, 41.276),
          (1372, 54.886)],
    "J": [(-210, -8.095), (-100, -4.633), (100, 5.269), (200, 10.779), (500, 27.393), (760, 42.919),
          (1200, 69.553)],
    "B": [(500, 1.242), (1000, 4.834), (1820, 13.820)],
    "R": [(100, 0.647), (1000, 10.506), (1768, 21.101)],
    "S": [(100, 0.646), (1000, 9.587), (1768, 18.693)],
    "N": [(-200, -3.990), (100, 2.774), (1000, 36.256), (1300, 47.513)],
}


def reference_mv(tc, t):
    low, ranges = REFERENCE[tc]
    index = 0
    while index + 1 < len(ranges) and t > ranges[index][0]:
        index += 1
    v = 0.0
    for k in reversed(ranges[index][1]):
        v = v * t + k
    if tc == "K" and index == 1:
        a0, a1, a2 = K_EXPONENTIAL
        v += a0 * math.exp(a1 * (t - a2) ** 2)
    return v


def reference_temp(tc, mv, lo, hi):
    """The temperature in [lo, hi] (where the function rises) whose reference voltage is mv."""
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if reference_mv(tc, mid) < mv:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def seebeck(tc, t):
    h = 1e-3
    return (reference_mv(tc, t + h) - reference_mv(tc, t - h)) / (2 * h)


# ---- single precision as the logger evaluates it ----

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def eval_f32(c, x):
    x = f32(x)
    r = f32(c[6])
    for i in range(5, -1, -1):
        r = f32(f32(r * x) + f32(c[i]))
    return r


def shortest(v):
    for digits in range(6, 10):
        s = "%.*g" % (digits, v)
        if f32(float(s)) == v:
            break
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


# ---- fitting ----

def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for col in range(n):
        p = max(range(col, n), key=lambda r: abs(m[r][col]))
        m[col], m[p] = m[p], m[col]
        for r in range(n):
            if r != col and m[r][col] != 0.0:
                f = m[r][col] / m[col][col]
                for k in range(col, n + 1):
                    m[r][k] -= f * m[col][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def chebyshev_row(u, degree):
    row = [1.0, u]
    while len(row) <= degree:
        row.append(2 * u * row[-1] - row[-2])
    return row[:degree + 1]


def chebyshev_to_monomial(b):
    # T_k(u) as monomial coefficients.
    t = [[1.0], [0.0, 1.0]]
    while len(t) < len(b):
        k = len(t)
        nxt = [0.0] * (k + 1)
        for i, v in enumerate(t[k - 1]):
            nxt[i + 1] += 2 * v
        for i, v in enumerate(t[k - 2]):
            nxt[i] -= v
        t.append(nxt)
    out = [0.0] * len(b)
    for k, bk in enumerate(b):
        for i, v in enumerate(t[k]):
            out[i] += bk * v
    return out


def shift_scale(a, m, h):
    """Coefficients in x of sum a_k ((x - m) / h)^k."""
    out = [0.0] * len(a)
    for k, ak in enumerate(a):
        for i in range(k + 1):
            out[i] += ak * math.comb(k, i) * (-m) ** (k - i) / h ** k
    return out


def minimax(xs, ys, ws, fixed, degree, m, h, rounds):
    """Lawson's iteration: the polynomial of `degree` (monomial coefficients in x) that comes near the
    least maximum of |w (p(x) - y)| over the samples, through the (x, y) points of `fixed`."""
    rows = [chebyshev_row((x - m) / h, degree) for x in xs]
    cons = [(chebyshev_row((x - m) / h, degree), y) for x, y in fixed]
    terms = degree + 1
    lawson = [1.0] * len(xs)
    b = None
    for _ in range(rounds):
        n = terms + len(cons)
        a = [[0.0] * n for _ in range(n)]
        rhs = [0.0] * n
        for row, y, w, l in zip(rows, ys, ws, lawson):
            q = l * w * w
            for i in range(terms):
                rhs[i] += q * row[i] * y
                for j in range(terms):
                    a[i][j] += q * row[i] * row[j]
        for k, (row, y) in enumerate(cons):
            for i in range(terms):
                a[i][terms + k] = a[terms + k][i] = row[i]
            rhs[terms + k] = y
        b = solve(a, rhs)[:terms]
        errors = [abs(w * (sum(bi * ri for bi, ri in zip(b, row)) - y)) for row, y, w in zip(rows, ys, ws)]
        lawson = [l * e for l, e in zip(lawson, errors)]
        total = sum(lawson) or 1.0
        lawson = [l / total + 1e-12 for l in lawson]
    return shift_scale(chebyshev_to_monomial(b), m, h)


def fit(f, weight, lo, hi, fixed, samples=400, rounds=40):
    """Near-minimax degree-6 fit of f on [lo, hi] in the error measure weight(x) * (p(x) - f(x)), with
    p(x) = f(x) at every x of `fixed`. Returns single-precision coefficients c0..c6 in x.

    A segment far from 0 has large terms that cancel, so rounding all seven coefficients at once to single
    precision would lose more than the fit gains: the coefficients are rounded one at a time from the
    highest, and the lower ones refitted to what the rounded ones leave."""
    m, h = 0.5 * (lo + hi), 0.5 * (hi - lo)
    xs = [m - h * math.cos(math.pi * (i + 0.5) / samples) for i in range(samples)] + [lo, hi]
    ys = [f(x) for x in xs]
    ws = [weight(x) for x in xs]
    points = [(x, f(x)) for x in fixed]
    c = [0.0] * 7
    high = lambda x: sum(c[k] * x ** k for k in range(7))
    for degree in range(6, 0, -1):
        rest = [y - high(x) for x, y in zip(xs, ys)]
        rest_points = [(x, y - high(x)) for x, y in points]
        c[degree] = f32(minimax(xs, rest, ws, rest_points, degree, m, h, rounds)[degree])
    c[0] = f32(sum(w * w * (y - high(x)) for x, y, w in zip(xs, ys, ws)) / sum(w * w for w in ws))
    # Single precision: the constant term that meets the first fixed point as the logger computes it.
    if fixed:
        x0 = f32(fixed[0])
        best = c[0]
        for _ in range(4):
            miss = eval_f32(c, x0) - f(x0)
            c[0] = f32(c[0] - miss)
            if abs(eval_f32(c, x0) - f(x0)) < abs(eval_f32([best] + c[1:], x0) - f(x0)):
                best = c[0]
        c[0] = best
    # A segment that starts or ends at 0 mV or 0 C passes through 0.
    if 0.0 in fixed:
        c[0] = 0.0
    return c


# ---- the layout of the tables: ranges and joins ----

# Forward sets (temperature to millivolts): the temperatures a reference junction sees, and the split.
FORWARD = {
    "T": (-200.0, 400.0, 0.0), "E": (-200.0, 600.0, 0.0), "K": (-60.0, 200.0, None),
    "J": (-100.0, 400.0, None), "B": (0.0, 400.0, None), "R": (-50.0, 400.0, None),
    "S": (-50.0, 400.0, None), "N": (-200.0, 600.0, 0.0),
}
# Inverse segments (millivolts to temperature): the temperatures at which they meet, lowest to highest.
INVERSE = {
    "T": [-200.0, -100.0, 0.0, 200.0, 400.0],
    "E": [-200.0, -100.0, 0.0, 300.0, 1000.0],
    "K": [-200.0, -50.0, 200.0, 500.0, 1372.0],
    "J": [-210.0, -40.0, 600.0, 1200.0],
    "B": [250.0, 500.0, 800.0, 1200.0, 1820.0],
    "R": [-50.0, 150.0, 600.0, 1150.0, 1768.0],
    "S": [-50.0, 150.0, 600.0, 1150.0, 1768.0],
    "N": [-200.0, -100.0, 0.0, 300.0, 700.0, 1300.0],
}
TYPES = ["T", "E", "K", "J", "B", "R", "S", "N"]
# The logger's reference-junction range, which every span covers; the largest error allowed in a span.
JUNCTION_RANGE = (-55.0, 85.0)
SPAN_TOLERANCE = 0.1


def forward_error(tc, forward, t):
    """The error of the forward conversion at t, in degrees: the voltage's miss over the Seebeck slope."""
    return abs(forward_eval(forward, t) - reference_mv(tc, t)) / abs(seebeck(tc, t))


def trusted_span(tc, forward):
    """The whole degrees, around the fitted range, over which the forward conversion keeps within
    SPAN_TOLERANCE of the reference function."""
    lo, hi, _ = FORWARD[tc]
    step = 0.01
    floor = min(REFERENCE[tc][0], JUNCTION_RANGE[0])
    low = lo
    while low - step >= floor and forward_error(tc, forward, low - step) <= SPAN_TOLERANCE:
        low -= step
    high = hi
    while high + step <= 2000.0 and forward_error(tc, forward, high + step) <= SPAN_TOLERANCE:
        high += step
    low, high = float(math.ceil(low - 1e-9)), float(math.floor(high + 1e-9))
    if low > JUNCTION_RANGE[0] or high < JUNCTION_RANGE[1]:
        sys.exit("type %s: the conversion is trusted only from %g to %g C" % (tc, low, high))
    return low, high


def fit_forward(tc):
    lo, hi, split = FORWARD[tc]
    f = lambda t: reference_mv(tc, t)
    w = lambda t: 1.0 / seebeck(tc, t)  # errors in degrees
    if split is None:
        return split, fit(f, w, lo, hi, []), None
    return split, fit(f, w, lo, split, [split]), fit(f, w, split, hi, [split])


def fit_inverse(tc):
    temps = INVERSE[tc]
    bounds = [f32(reference_mv(tc, t)) for t in temps]
    top = temps[-1] + 1.0
    g = lambda mv: reference_temp(tc, mv, temps[0] - 1.0, top)
    segments = []
    count = len(bounds) - 1
    for i in range(count):
        lo, hi = bounds[i], bounds[i + 1]
        fixed = ([lo] if i > 0 else []) + ([hi] if i < count - 1 else [])
        segments.append((hi, fit(g, lambda x: 1.0, lo, hi, fixed)))
    return bounds, segments


# ---- reading the tables in the source and measuring them ----

def source_tables():
    text = (Path(__file__).resolve().parent.parent / "src/measure/thermocouple_tables.cpp").read_text()
    numbers = lambda s: [float(v.rstrip("f")) for v in re.findall(r"-?[0-9.]+(?:e[-+]?[0-9]+)?f", s)]
    fwd_text = text[text.index("kTcForward[kTcTypes]"):text.index("kTcInverse[kTcTypes]")]
    inv_text = text[text.index("kTcInverse[kTcTypes]"):text.index("bool ValidType")]
    forward, inverse = {}, {}
    for tc, block in zip(TYPES, re.split(r"// Type[A-Z]:", fwd_text)[1:]):
        v = numbers(block.split("\n", 1)[1])
        v = v[2:]  # the trusted span
        split = None if "kNoSplit" in block else v.pop(0)
        forward[tc] = (split, v[:7], v[7:14] if split is not None else None)
    for tc, block in zip(TYPES, re.split(r"// Type[A-Z]:", inv_text)[1:]):
        body = block.split("\n", 1)[1]
        count = int(re.search(r"\{(\d+),", body).group(1))
        v = numbers(body)
        segs = [(v[8 * i], v[8 * i + 1:8 * i + 8]) for i in range(count)]
        inverse[tc] = (segs, v[8 * count:8 * count + 7])
    return forward, inverse


def forward_eval(table, t):
    split, low, high = table
    return eval_f32(high if split is not None and f32(t) >= split else low, t)


def inverse_eval(table, mv):
    segs, last = table
    for bound, c in segs:
        if bound > f32(mv):
            return eval_f32(c, mv)
    return eval_f32(last, mv)


def measure(tc, forward, inverse):
    lo, hi, _ = FORWARD[tc]
    temps = INVERSE[tc]
    fwd = max(forward_error(tc, forward, t) for t in [lo + (hi - lo) * i / 2000 for i in range(2001)])
    inv = 0.0
    for i in range(4001):
        t = temps[0] + (temps[-1] - temps[0]) * i / 4000
        inv = max(inv, abs(inverse_eval(inverse, reference_mv(tc, t)) - t))
    jumps = []
    split, low, high = forward
    if split is not None:
        jumps.append(("fwd %g C" % split, abs(eval_f32(low, split) - eval_f32(high, split)) / seebeck(tc, split)))
    segs, last = inverse
    sets = [c for _, c in segs] + [last]
    for i, (bound, _) in enumerate(segs):
        jumps.append(("inv %.4f mV" % bound, abs(eval_f32(sets[i], bound) - eval_f32(sets[i + 1], bound))))
    return fwd, inv, jumps


def check_reference():
    worst = 0.0
    for tc, points in TABLE_POINTS.items():
        for t, mv in points:
            miss = abs(reference_mv(tc, t) - mv)
            worst = max(worst, miss)
            if miss > 0.0006:
                sys.exit("reference function of type %s at %g C gives %.4f mV, the table %.3f mV"
                         % (tc, t, reference_mv(tc, t), mv))
    print("// reference functions meet the table points within %.4f mV" % worst)


def coefficient_list(values, indent):
    """The braced list of `values`, wrapped at 110 columns."""
    lines, line = [], " " * indent + "{"
    for i, v in enumerate(values):
        item = shortest(v) + (", " if i + 1 < len(values) else "}")
        if len(line) + len(item.rstrip()) > 110:
            lines.append(line.rstrip())
            line = " " * (indent + 1)
        line += item
    return "\n".join(lines + [line])


def table_text():
    out = ["constexpr TcForward kTcForward[kTcTypes] = {"]
    for tc in TYPES:
        lo, hi, split = FORWARD[tc]
        split, low, high = fit_forward(tc)
        first, last = trusted_span(tc, (split, low, high))
        span = "%s, %s" % (shortest(first), shortest(last))
        if split is None:
            out.append("    // Type%s: fitted from %g to %g C, trusted from %g to %g C." % (
                tc, lo, hi, first, last))
            out.append("    {%s, kNoSplit,\n%s,\n     {}}," % (span, coefficient_list(low, 5)))
        else:
            out.append("    // Type%s: fitted from %g to %g C, split at %g C, trusted from %g to %g C." % (
                tc, lo, hi, split, first, last))
            out.append("    {%s, %s,\n%s,\n%s}," % (span, shortest(f32(split)), coefficient_list(low, 5),
                                                  coefficient_list(high, 5)))
    out.append("};\n\nconstexpr TcInverse kTcInverse[kTcTypes] = {")
    for tc in TYPES:
        bounds, segments = fit_inverse(tc)
        out.append("    // Type%s: %s C." % (tc, ", ".join("%g" % t for t in INVERSE[tc])))
        out.append("    {%d,\n     {" % (len(segments) - 1))
        for hi, c in segments[:-1]:
            out.append("         {%s,\n%s}," % (shortest(hi), coefficient_list(c, 10)))
        out.append("     },\n%s}," % coefficient_list(segments[-1][1], 5))
    out.append("};")
    return "\n".join(out) + "\n"


def write_tables():
    path = Path(__file__).resolve().parent.parent / "src/measure/thermocouple_tables.cpp"
    text = path.read_text()
    start = text.index("constexpr TcForward kTcForward[kTcTypes]")
    end = text.index("bool ValidType")
    path.write_text(text[:start] + table_text() + "\n" + text[end:])


def main():
    check_reference()
    if "--check" in sys.argv:
        forward, inverse = source_tables()
        for tc in TYPES:
            fwd, inv, jumps = measure(tc, forward[tc], inverse[tc])
            print("%s: forward %.4f C, inverse %.4f C, joins %s; trusted from %g to %g C" % (
                tc, fwd, inv, ", ".join("%s %.4f C" % j for j in jumps), *trusted_span(tc, forward[tc])))
    elif "--write" in sys.argv:
        write_tables()
    else:
        print(table_text())


if __name__ == "__main__":
    main()
