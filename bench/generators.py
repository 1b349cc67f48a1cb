# Generators: chains of generators, generator expressions and yield from.
def numbers(n):
    for i in range(n):
        yield i


def evens(source):
    for x in source:
        if x % 2 == 0:
            yield x


def squares(source):
    for x in source:
        yield x * x


def chained(n):
    yield from squares(evens(numbers(n)))


total = 0
for _ in range(12):
    total += sum(chained(40000))
    total += sum(x for x in range(20000) if x % 3 == 0)
print(total)
