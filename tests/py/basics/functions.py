def f(a, b=2, *args, c=3, **kw):
    return a, b, args, c, sorted(kw.items())

print(f(1))
print(f(1, 5, 6, 7, c=8, d=9))

def counter():
    n = 0
    def step():
        nonlocal n
        n += 1
        return n
    return step

s = counter()
print(s(), s(), s())

def gen(n):
    for i in range(n):
        yield i * i

print(list(gen(5)), sum(gen(4)))
print((lambda x: x * 2)(21))

def fact(n):
    return 1 if n <= 1 else n * fact(n - 1)

print(fact(20))
