# Classes derived from set, frozenset and bytearray: the inherited methods
# change and read the native value.
class S(set):
    def add_all(self, *xs):
        for x in xs:
            self.add(x)
        return self
s = S([1, 2])
s.add(3)
s.add_all(4, 5).discard(1)
print(sorted(s), len(s), 2 in s, sorted(s | {9}), sorted(s & {2, 3, 7}), sorted(s - {2}), s == {2, 3, 4, 5})
s.remove(5)
s.update([7, 8])
print(sorted(s), sorted(s.copy()), s.issubset({2, 3, 4, 7, 8, 9}), sorted(s.union([0])), sorted(s.intersection([2, 8])))
s.difference_update([7])
s.intersection_update([2, 3, 4, 8, 9])
print(sorted(s), s.isdisjoint({100}), s.pop() in {2, 3, 4, 8}, len(s))
s.clear()
print(len(s), bool(s), isinstance(s, set))
class FS(frozenset):
    pass
f = FS([1, 2, 3])
print(sorted(f), len(f), 2 in f, sorted(f | {4}), f == frozenset([1, 2, 3]), sorted(f.union({5})))
class BA(bytearray):
    def push(self, v):
        self.append(v)
        return self
b = BA(b"ab")
b.push(99).extend(b"de")
print(len(b), b[0], b[-1], b[1:3], b.decode(), list(b), b.find(b"c"))
b[0] = 65
print(bytes(b), b == bytearray(b"Abcde"), b"c" in b)
