# throw() raises inside the paused generator, which may catch it and go on.
def worker():
    n = 0
    while True:
        try:
            yield n
        except ValueError as e:
            print("caught", e)
            n += 10
        except KeyError:
            print("key error, finishing")
            return "done"
        n += 1


g = worker()
print(next(g))
print(g.throw(ValueError("one")))
print(g.throw(ValueError, ValueError("two")))
print(next(g))
try:
    g.throw(KeyError)
except StopIteration as e:
    print("stop", e.value)

g = worker()
next(g)
try:
    g.throw(TypeError("uncaught"))
except TypeError as e:
    print("propagated", e)
print(list(g))

# A throw into a generator that has not started raises at its first line.
g = worker()
try:
    g.throw(ValueError("early"))
except ValueError as e:
    print("early", e)
print(list(g))
