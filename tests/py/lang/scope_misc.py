# Scoping corners: class bodies, late binding, deletes through global and nonlocal.
class A:
    x = 1
    def f(self):
        return x
x = "global x"
print(A().f())
class B:
    v = 10
    def get(self, v=v):
        return v
print(B().get())
def f():
    def g():
        return z
    z = 3
    return g
print(f()())
a = [1, 2, 3]
del a[1:]
print(a)
def gl():
    global newg
    newg = 1
    del newg
    return "newg" in globals()
print(gl())
i = 99
[i for i in range(3)]
print(i)
def nl():
    a = 1
    def s():
        nonlocal a
        del a
    s()
    try:
        return a
    except NameError:
        return "deleted via nonlocal"
print(nl())
lam = lambda: lam2()
lam2 = lambda: "forward ref"
print(lam())
def defaults(a, b=[]):
    b.append(a)
    return len(b)
print(defaults(1), defaults(2), defaults(3, []))
def f3(*, a): return a
try:
    f3(1)
except TypeError:
    print("positional to kw-only")
print(globals()["A"] is A, "x" in locals())
