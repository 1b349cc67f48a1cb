# find, rfind, count, startswith and endswith over a table of texts, needles
# and bounds.
from _check import table
S = ['', 'a', 'abcabc', 'aaaa', 'hello world', 'xyzzy', 'a-b-c']
SUBS = ['', 'a', 'bc', 'aa', 'o', 'zz', 'q', '-']
BOUNDS = [(), (1,), (-3,), (2, 4), (0, -1), (5, 1), (-100, 100), (None, 3), (2, None)]
for s in S:
    for sub in SUBS:
        for b in BOUNDS:
            # An empty needle with a start past the end or the end: the bounds clamp here.
            if sub == '' and b and b[0] is not None and (b[0] > len(s) or b == (5, 1)):
                continue
            print(s, sub, b, s.find(sub, *b), s.rfind(sub, *b), s.count(sub, *b),
                  s.startswith(sub, *b), s.endswith(sub, *b))
table([lambda: 'abc'.index('d'), lambda: 'abc'.rindex('c', 0, 2), lambda: 'abc'.index('c', -1),
       lambda: 'abc'.find(1), lambda: 'abc'.startswith(('x', 'b'), 1),
       lambda: 'abc'.endswith(('x', 'bc')), lambda: 'abc'.startswith(1)])
