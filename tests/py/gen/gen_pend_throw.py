# pend_throw queues an exception for the next resume of a generator; it is not
# part of CPython, so the expectation is written out.
def g():
    try:
        yield 1
        yield 2
    except ValueError as e:
        print("caught", e)
        yield "after"


gen = g()
print(next(gen))
print(gen.pend_throw(ValueError("queued")))
print(next(gen))
print(gen.pend_throw(None))


def selfish():
    yield me.pend_throw(KeyError())


me = selfish()
try:
    next(me)
except ValueError as e:
    print("ValueError:", e)

# A generator's text names its function; the address varies.
text = repr(g())
print(text.startswith("<generator object 'g' at 0x"), text.endswith(">"))
