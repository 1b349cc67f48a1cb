# Generators that resume themselves or delegate to a fresh copy of
# themselves without end; the recursion error reaches the caller, and the
# generators involved stay usable (finished or closable).
from _deep import report


def delegate():
    yield from delegate()


def nested_next():
    yield next(nested_next())


def self_resume():
    g = yield
    next(g)


def via_list():
    yield list(via_list())


def run_self_resume():
    g = self_resume()
    next(g)
    g.send(g)


def deep_comprehension():
    def f(n):
        return [x for x in f(n + 1)]
    f(0)


report([("yield from", lambda: next(delegate())), ("next inside", lambda: next(nested_next())),
        ("list inside", lambda: next(via_list())), ("genexpr sum", lambda: sum(x for x in [deep_comprehension()])),
        ("comprehension", deep_comprehension)])
try:
    run_self_resume()
except ValueError as e:
    print("running generator resumed:", type(e).__name__)


def bounded(n):
    if n:
        yield from bounded(n - 1)
    yield n


print("after:", list(bounded(20))[:3], sum(bounded(30)))
