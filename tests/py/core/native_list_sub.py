# A class derived from list: construction with and without super().__init__,
# overridden methods calling the native ones, extra attributes, operators,
# slicing, sorting, iteration and equality with plain lists.
class Stack(list):
    def __init__(self, items=(), name="stack"):
        super().__init__(items)
        self.name = name

    def push(self, v):
        self.append(v)
        return self

    def append(self, v):
        super().append(v * 10)

    def peek(self):
        return self[-1]


class NoInit(list):
    def total(self):
        return sum(self)


s = Stack([3, 1, 2])
s.push(4).push(5)
print(s, len(s), s.peek(), s.name, s[1:3], s[::-1], 40 in s, s.index(40))
s.sort()
print(s, sorted(s, reverse=True), list(reversed(s)), s == [1, 2, 3, 40, 50], s != [1])
s.extend([7])
s.insert(0, 0)
print(s.pop(), s.pop(0), s.count(2), s + [9], [8] + s, s * 2 if len(s) < 4 else len(s * 2))
n = NoInit((5, 6, 7))
print(n, n.total(), len(n), isinstance(n, list), type(n).__name__, bool(NoInit()), bool(n))
n[0] = 50
del n[1]
n += [1, 2]
print(n, n.total(), [x * 2 for x in n], max(n), list(enumerate(n))[:2])
print(type(n + [1]).__name__, type(n[:]).__name__, n.copy() == n, str(n), repr(Stack()))
