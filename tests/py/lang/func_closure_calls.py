# Closures over many cells called with many positional, keyword, star and default arguments.
def make(a, b, c, d, e, f):
    def use(x, y, z, *rest, k=0, **kw):
        return a + b + c + d + e + f + x + y + z + sum(rest) + k + sum(kw.values())
    return use
u = make(1, 2, 3, 4, 5, 6)
print(u(1, 2, 3), u(1, 2, 3, 4, 5, k=6, m=7), u(*range(3), **{"k": 1, "n": 2}))
def one_cell():
    v = 10
    def f(p):
        return v + p
    return f
f = one_cell()
print(f(1), f(p=2), f(*[3]))
def kw_closure():
    base = 5
    def f(*, scale):
        return base * scale
    return f
print(kw_closure()(scale=3))
def defaults_closure():
    base = 1
    def f(x=2, y=3):
        return base + x + y
    return f
g = defaults_closure()
print(g(), g(10), g(y=0), g(1, 1))
class Method:
    def __init__(self):
        self.n = 1
    def make(self):
        def inner(a, b, c, d):
            return self.n + a + b + c + d
        return inner
print(Method().make()(1, 2, 3, 4))
def gen_cells(n):
    fs = []
    for i in range(n):
        def f(j, i=i):
            return i * j
        fs.append(f)
    return fs
print([f(3) for f in gen_cells(4)])
def nest(a):
    def l1(b):
        def l2(c):
            nonlocal a, b
            a, b = b, c
            return a, b, c
        return l2
    return l1
print(nest(1)(2)(3))
