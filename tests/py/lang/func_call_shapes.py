# Positional calls of functions whose code records sit on either side of the
# one-byte signature and size fields: 3 and 4 parameters, 16 and 17 frame
# slots, defaults filled in part, captured parameters, generators, and a
# line table long enough to need a second size byte.
def p3(a, b, c):
    return a, b, c


def p4(a, b, c, d):
    return a, b, c, d


def d1(a, b=2):
    return a, b


def d3(a, b=2, c=3, d=4):
    return a, b, c, d


def slots16(a):
    b = c = d = e = f = g = h = i = j = k = l = m = n = a + 1
    return a + b + c + d + e + f + g + h + i + j + k + l + m + n


def slots17(a):
    b = c = d = e = f = g = h = i = j = k = l = m = n = o = a + 1
    return a + b + c + d + e + f + g + h + i + j + k + l + m + n + o


def captured(a, b):
    def inner():
        return a * 10 + b
    return inner


def gen3(a, b, c=7):
    yield a
    yield b
    yield c


def locals_unbound(a):
    if a:
        x = 1
    return x


def long_lines(n):
    total = 0

    for i in range(n):

        total += i



    total *= 2


    if total > 10:


        total -= 1




    return total // (n - 3)


print(p3(1, 2, 3), p4(1, 2, 3, 4), d1(1), d1(1, 5), d3(1), d3(1, 6), d3(1, 6, 7), d3(1, 6, 7, 8))
print(slots16(1), slots17(1), captured(3, 4)(), list(gen3(1, 2)), list(gen3(1, 2, 3)))
print([d1(i) for i in range(3)], sorted([3, 1, 2], key=lambda v: -v))
for call in (lambda: p3(1, 2), lambda: p4(1, 2, 3, 4, 5), lambda: d3(), lambda: locals_unbound(0)):
    try:
        call()
    except TypeError:
        print("TypeError")
    except NameError:
        print("NameError")
print(long_lines(5), long_lines(9))
