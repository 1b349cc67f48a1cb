# Float operators on two floats, specials included; the expectation is the firmware's
# single-precision output, which the general operator path produced.
inf = float("inf")
nan = float("nan")
vals = [0.0, -0.0, 1.5, -2.25, 1e30, 3e38, -3e38, 1e-30, inf, -inf, nan]
for a in vals:
    for b in vals:
        x = a
        x += b
        y = a
        y *= b
        print(a + b, a - b, a * b, x, y, a < b, a > b, a <= b, a >= b)
