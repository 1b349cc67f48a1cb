# close() throws GeneratorExit: finally blocks run, a finished generator stays quiet.
def guarded(name):
    try:
        yield 1
        yield 2
    finally:
        print("cleanup", name)


g = guarded("a")
print(next(g))
print(g.close())
print(g.close(), list(g))

g = guarded("unstarted")
g.close()
print("unstarted closed without cleanup")

g = guarded("done")
print(list(g))
g.close()


def stubborn():
    try:
        yield 1
    except GeneratorExit:
        print("ignoring exit")
        yield 2


g = stubborn()
next(g)
try:
    g.close()
except RuntimeError as e:
    print("RuntimeError:", e)


def catches_and_returns():
    try:
        yield 1
    except GeneratorExit:
        print("exit seen")
        return 5


g = catches_and_returns()
next(g)
print(g.close())


def raises_other():
    try:
        yield 1
    except GeneratorExit:
        raise ValueError("from close")


g = raises_other()
next(g)
try:
    g.close()
except ValueError as e:
    print("ValueError:", e)
