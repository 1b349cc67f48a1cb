# Decorators that keep state: call depth, memo tables, counters, retries chaining the last error.
def trace_calls(fn):
    depth = [0]
    def wrapper(*args):
        depth[0] += 1
        try:
            return fn(*args)
        finally:
            depth[0] -= 1
    return wrapper
@trace_calls
def fact(n):
    return 1 if n < 2 else n * fact(n - 1)
print(fact(10))
def memoize(fn):
    cache = {}
    def wrapper(*args):
        if args not in cache:
            cache[args] = fn(*args)
        return cache[args]
    return wrapper
@memoize
def paths(r, c):
    if r == 0 or c == 0:
        return 1
    return paths(r - 1, c) + paths(r, c - 1)
print(paths(8, 8))
def count_calls(fn):
    calls = 0
    def wrapper(*a, **k):
        nonlocal calls
        calls += 1
        return fn(*a, **k), calls
    return wrapper
@count_calls
def add(a, b=0):
    return a + b
print(add(1), add(1, 2), add(a=3, b=4))
def retry(times):
    def deco(fn):
        def wrapper(*a):
            last = None
            for attempt in range(times):
                try:
                    return fn(attempt, *a)
                except ValueError as e:
                    last = e
            raise RuntimeError("failed %d times" % times) from last
        return wrapper
    return deco
@retry(3)
def flaky(attempt, target):
    if attempt < target:
        raise ValueError(attempt)
    return "ok on %d" % attempt
print(flaky(2))
try:
    flaky(5)
except RuntimeError as e:
    print(e, e.__cause__.args)
