# Return values: none, several, early returns, returns from loops.
def nothing():
    pass


def bare():
    return


def many():
    return 1, "two", [3]


def first_neg(xs):
    for x in xs:
        if x < 0:
            return x
    return None


def classify(n):
    if n < 0:
        return "neg"
    elif n == 0:
        return "zero"
    return "pos"


print(nothing(), bare(), many())
a, b, c = many()
print(a, b, c)
print(first_neg([3, 1, -4, -1]), first_neg([1]))
print([classify(n) for n in (-2, 0, 9)])


def nested_loops():
    for i in range(5):
        for j in range(5):
            if i * j == 6:
                return i, j
    return None


print(nested_loops())


def while_return():
    n = 0
    while True:
        n += 1
        if n * n > 50:
            return n


print(while_return())
