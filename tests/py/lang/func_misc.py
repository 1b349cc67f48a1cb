# Bound-method equality, class bodies with global/try/for, conditional definitions, star-call errors.
class C:
    def m(self): return 1
a, b = C(), C()
print(a.m == a.m, a.m == b.m, hash(a.m) == hash(a.m), a.m is a.m)
print(C.m is C.m, C.m == C.m)
class D:
    global made_in_class
    made_in_class = "yes"
    try:
        risky = 1 // 0
    except ZeroDivisionError:
        risky = "handled in class body"
    for i in range(3):
        last = i
print(made_in_class, D.risky, D.last, D.i)
flag = True
if flag:
    def pick(): return "first"
else:
    def pick(): return "second"
print(pick())
def pick(): return "redefined"
print(pick())
def outer(n):
    def inner(k=n * 2):
        return k
    return inner
print(outer(4)(), outer(4)(1))
print(C.__name__, C.__bases__, "m" in C.__dict__)
def f(a, b): return a + b
for bad in (lambda: f(*5), lambda: f(*[1], *[2, 3])):
    try:
        bad()
    except TypeError:
        print("TypeError")
x = [0]
def mut():
    x[0] += 1
    x.append(len(x))
mut(); mut()
print(x)
