# Recursion through methods, closures and data structures.
class Node:
    def __init__(self, v, *kids):
        self.v = v
        self.kids = kids

    def total(self):
        return self.v + sum(k.total() for k in self.kids)

    def depth(self):
        return 1 + max([k.depth() for k in self.kids], default=0)

    def walk(self, out):
        out.append(self.v)
        for k in self.kids:
            k.walk(out)
        return out


tree = Node(1, Node(2, Node(4)), Node(3, Node(5, Node(6))))
print(tree.total(), tree.depth(), tree.walk([]))


def ackermann(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ackermann(m - 1, 1)
    return ackermann(m - 1, ackermann(m, n - 1))


print(ackermann(1, 3), ackermann(2, 2))


def make_walker():
    def walk(x):
        if isinstance(x, (list, tuple)):
            return sum(walk(y) for y in x)
        return x

    return walk


print(make_walker()([1, (2, [3, 4]), [[5]]]))


def gcd(a, b):
    return a if b == 0 else gcd(b, a % b)


print(gcd(1071, 462), gcd(17, 5), gcd(2 ** 40, 2 ** 35 * 3))


def binary_search(xs, t, lo=0, hi=None):
    if hi is None:
        hi = len(xs)
    if lo >= hi:
        return -1
    mid = (lo + hi) // 2
    if xs[mid] == t:
        return mid
    if xs[mid] < t:
        return binary_search(xs, t, mid + 1, hi)
    return binary_search(xs, t, lo, mid)


data = list(range(0, 100, 3))
print([binary_search(data, t) for t in (0, 33, 99, 50)])
