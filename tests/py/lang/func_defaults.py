# Positional defaults: evaluated once, at definition time.
counter = [0]


def make_default():
    counter[0] += 1
    return counter[0]


def f(a, b=make_default(), c=10):
    return (a, b, c)


print(f(1), f(1, 2), f(1, 2, 3), f(1, c=5))
print(counter[0])


def append_to(x, acc=[]):
    acc.append(x)
    return acc


print(append_to(1), append_to(2), append_to(3, []))


def none_default(x, acc=None):
    if acc is None:
        acc = []
    acc.append(x)
    return acc


print(none_default(1), none_default(2))

# A default that names a later-rebound global keeps the old value.
base = 5


def g(x=base):
    return x


base = 6
print(g(), g(7))
