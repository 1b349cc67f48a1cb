# Keys whose __hash__ or __eq__ rebuild the dict or set being searched: the
# search ends with some answer and the table stays usable (under the
# sanitizers, no stale table is read). Only the kinds of results are shown.
class K:
    def __init__(self, table, v):
        self.table = table
        self.v = v
    def __hash__(self):
        return 1
    def __eq__(self, other):
        self.table.clear()
        for i in range(50):
            self.table[i] = i
        return False
class S:
    def __init__(self, table):
        self.table = table
    def __hash__(self):
        return 1
    def __eq__(self, other):
        self.table.clear()
        for i in range(50):
            self.table.add(i)
        return False
class G:
    def __init__(self, table):
        self.table = table
    def __hash__(self):
        self.table.clear()
        for i in range(40):
            self.table[i] = i
        return 7
def kind(f):
    try:
        return type(f()).__name__
    except Exception as e:
        return type(e).__name__
d = {}
d[K(d, 1)] = 1
s = set()
s.add(S(s))
g = {}
print(kind(lambda: K(d, 2) in d), kind(lambda: d.get(K(d, 3))), kind(lambda: d.pop(K(d, 4), 0)))
d[K(d, 5)] = 5
print(kind(lambda: len(d)), sorted(k for k in d if isinstance(k, int))[:3])
print(kind(lambda: S(s) in s), kind(lambda: s.add(S(s))), kind(lambda: s.discard(S(s))), len(s) > 0)
print(kind(lambda: g.setdefault(G(g), 5)), kind(lambda: g.update({G(g): 1})), len(g) > 40, g.get(3))
