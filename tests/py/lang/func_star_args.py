# *args and **kwargs in definitions and in calls.
def collect(*args, **kwargs):
    return args, sorted(kwargs.items())


print(collect())
print(collect(1, 2))
print(collect(a=1))
print(collect(1, *[2, 3], *(4,), b=2, **{"c": 3}))
args = (10, 20)
kw = {"sep": "+", "end": "!\n"}
print(*args, **kw)
print(*"abc")
print(*range(3), sep=",")


def three(a, b, c):
    return a - b - c


print(three(*[9, 1, 1]), three(9, *[2, 3]), three(*[9], 1, *[0]))
print(three(**{"c": 1, "a": 10, "b": 2}))
print(three(5, **{"c": 1}, b=1))

# A generator and a set expand too.
print(collect(*(x * x for x in range(4))))
print(sorted(collect(*{3, 1, 2})[0]))


def pass_through(*a, **k):
    return collect(*a, **k)


print(pass_through(1, 2, x=3))
