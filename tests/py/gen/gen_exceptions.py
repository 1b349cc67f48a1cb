# Exceptions inside generator bodies: propagation, handlers around yields,
# finally order, and a generator that is finished after raising.
def fails_after(n):
    for i in range(n):
        yield i
    raise ValueError("ran out")


g = fails_after(2)
got = []
try:
    for v in g:
        got.append(v)
except ValueError as e:
    print(got, e)
print(list(g))


def handled():
    for i in range(3):
        try:
            if i == 1:
                raise KeyError(i)
            yield i
        except KeyError:
            yield "handled"
        finally:
            print("finally", i)


print(list(handled()))


def ret_in_finally():
    try:
        yield 1
        return "body"
    finally:
        print("cleanup before stop")


g = ret_in_finally()
next(g)
try:
    next(g)
except StopIteration as e:
    print("stop", e.value)


def context():
    try:
        raise TypeError("first")
    except TypeError:
        yield "in handler"
        raise ValueError("second")


g = context()
print(next(g))
try:
    next(g)
except ValueError as e:
    print(type(e.__context__).__name__, e.__context__)
