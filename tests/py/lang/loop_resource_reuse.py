# Many passes through handlers, with blocks, star calls and finally exits reuse their frames.
def f(x):
    if x % 3 == 0:
        raise ValueError(x)
    return x
class CM:
    def __enter__(self): return self
    def __exit__(self, *a): return True
def g(*a, **k): return len(a) + len(k)
n = 0
for i in range(3000):
    try:
        n += f(i)
    except ValueError:
        n -= 1
    with CM():
        if i % 5 == 0:
            raise KeyError
    for j in range(3):
        with CM():
            if j == 1:
                break
    try:
        g(*[1, 2, 3], **{"a": 1})
        g(*range(i % 7), x=1)
        [1][i]
    except IndexError:
        pass
    def inner():
        try:
            return i
        finally:
            pass
    inner()
    while True:
        try:
            break
        finally:
            pass
print(n)
class A:
    def m(self, *a, **k):
        return a, k
a = A()
for i in range(3000):
    a.m(*[i], **{"k": i})
    try:
        a.m(1, 2, k=3, **{"k": 4})
    except TypeError:
        pass
print("done")
