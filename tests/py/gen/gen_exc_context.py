# Exception context inside generator handlers, throw through delegation, and
# StopIteration values reaching yield from and next().
def g():
    try:
        yield 1
    except ValueError as e:
        try:
            raise KeyError("inner")
        except KeyError as k:
            yield (type(k.__context__).__name__, str(k.__context__))
    yield "end"
x = g(); next(x)
print(x.throw(ValueError("outer")))
print(next(x))
def h():
    yield from g()
y = h(); next(y)
print(y.throw(ValueError("via"))); print(list(y))
def ctx():
    try:
        yield
    finally:
        print("finally in ctx")
c = ctx(); next(c)
try:
    c.throw(TypeError("t"))
except TypeError as e:
    print("out", e)
def stop_in_yf():
    r = yield from iter(())
    yield r
print(list(stop_in_yf()))
class It:
    def __iter__(self): return self
    def __next__(self): raise StopIteration(42)
def yf_val():
    r = yield from It()
    yield r
print(list(yf_val()))
def ret_tuple():
    return (1, 2)
    yield
try:
    next(ret_tuple())
except StopIteration as e:
    print(e.value, e.args)
