# Closures: counters and adders built from nested functions, nonlocal updates.
def make_counter():
    count = 0

    def inc(step=1):
        nonlocal count
        count += step
        return count
    return inc


def make_adder(n):
    return lambda x: x + n


def compose(f, g):
    def h(x):
        return f(g(x))
    return h


counter = make_counter()
add3 = make_adder(3)
twice = compose(add3, make_adder(-1))
total = 0
for i in range(150000):
    total += twice(i)
    counter()
print(total, counter(0))
