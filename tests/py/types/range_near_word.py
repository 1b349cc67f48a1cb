# Ranges whose bounds reach toward the 32-bit machine word: lengths, items,
# iteration and slices. A length must itself be a small int (below 2**30), and
# a slice whose own bounds or step fall past the word is refused here.
W = 2**31 - 1
RANGES = [range(W - 10, W), range(-W, -W + 10), range(W - 1, -W, -(2**30)), range(-W, W, 2**30), range(0, W, 2**29),
          range(W - 1, W - 21, -3), range(-W + 5, -W, -1), range(5, -5, -2), range(W - 2**30 + 1, W), range(-W, 0, 7)]
SLICES = [slice(None, None, -1), slice(1, None, 2), slice(-3, None), slice(None, None, 3), slice(2, -2, -1),
          slice(-1, 0, -2), slice(20, None), slice(None, -20, -1), slice(-100, 100, 5), slice(3, 3)]
for r in RANGES:
    short = len(r) < 50
    # Membership walks the items here, so only short ranges are asked.
    print(len(r), r[0], r[-1], r[len(r) // 2], list(r)[:4] if short else [r[0], r[1]], short and (W - 5 in r, -W in r, 0 in r))
    for s in SLICES:
        i0, i1, st = s.indices(len(r))
        if not all(-2**31 <= v < 2**31 for v in (r.start + r.step * i0, r.start + r.step * i1, r.step * st)):
            continue
        rr = r[s]
        print(' ', s, len(rr), list(rr)[:6] if short else (rr[0] if rr else None), list(rr) == list(r)[s] if short else len(rr))
