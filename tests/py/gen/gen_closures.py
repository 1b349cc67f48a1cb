# Generators made by methods, closures and nested functions, with late-bound
# variables and deep recursive delegation.
class A:
    def __iter__(self):
        return (c for c in "ab")
    def gen(self):
        yield self
a = A()
print(list(a), next(a.gen()) is a)
def counter():
    c = 0
    def inc():
        nonlocal c
        c += 1
        yield c
    return inc
inc = counter()
print(next(inc()), next(inc()), next(inc()))
def mk():
    x = 1
    g = (x + i for i in range(2))
    x = 5
    return g
print(list(mk()))
print([(lambda: i)() for i in range(3)])
def gen_args(*a, **k):
    yield a
    yield k
print(list(gen_args(1, 2, x=3)))
def rec(n):
    if n:
        yield from rec(n - 1)
    yield n
print(sum(rec(30)))
