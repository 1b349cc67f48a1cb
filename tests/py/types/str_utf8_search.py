# Searches, counts and slices on text with multi-byte characters report
# character positions, never byte offsets.
TEXTS = ['héllo wörld', '日本語のテキスト', 'a\U0001f600b\U0001f600c', 'ééé', 'plain']
NEEDLES = ['é', 'l', 'ö', 'wö', '本語', 'テ', '\U0001f600', 'b\U0001f600', 'éé', 'x', 'a', 'c']
for t in TEXTS:
    print(t, len(t), len(t.encode()), [t[i] for i in range(-len(t), len(t))], t[2:], t[-3:-1])
    for n in NEEDLES:
        r = (t.find(n), t.rfind(n), t.count(n), t.find(n, 2), t.rfind(n, 0, -1), t.find(n, -4), n in t,
             t.startswith(n), t.endswith(n), t.startswith(n, 1), t.split(n), t.partition(n), t.rpartition(n), t.replace(n, '_'))
        print(repr(n), r)
        if n in t:
            print(t.index(n), t.rindex(n), t[t.find(n):t.find(n) + len(n)] == n)
    print(t.center(len(t) + 2), t.strip('éa'), [c for c in t][::-1] == list(reversed(t)))
