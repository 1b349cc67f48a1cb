# A finished generator answers every resume as a return of None: next and
# send stop, and a throw stops too (CPython raises the thrown exception
# there), so the expectation is written out.
def one():
    yield 1


g = one()
print(list(g))
for name, step in (("next", lambda: next(g)), ("send", lambda: g.send(None)),
                   ("throw", lambda: g.throw(ValueError("late")))):
    try:
        step()
        print(name, "returned")
    except StopIteration as e:
        print(name, "StopIteration", e.args)
    except ValueError as e:
        print(name, "ValueError", e)
print(g.close())
