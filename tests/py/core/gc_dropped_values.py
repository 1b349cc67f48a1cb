# Dropped values give their memory back. Each shape (a generator, so its
# frame stays scanned while it waits at the end) builds a large list and drops
# it again; a collection then frees all of it but a few words. The frame's
# value stack, its exception blocks, a finished loop's iterator slots and a
# finished generator's frame must not keep the list.
# CPython frees by reference counting and has no mem_alloc: it prints True.
import gc

mem_alloc = getattr(gc, "mem_alloc", lambda: 0)
N = 600


def big():
    return [str(i) * 4 for i in range(N)]


def used():
    gc.collect()
    return mem_alloc()


class Ctx:
    def __init__(self, data):
        self.data = data

    def __enter__(self):
        return self.data

    def __exit__(self, *exc):
        return False


def gen_over(data):
    for x in data:
        yield x


def first(data):
    for x in data:
        return x


def for_list():
    y = big()
    for p in y:
        pass
    y = p = None
    yield


def for_range():
    y = big()
    for i in range(len(y)):
        pass
    y = None
    yield


def for_dict():
    d = dict.fromkeys(big())
    for k in d:
        pass
    for k, v in d.items():
        pass
    d = k = v = None
    yield


def for_generator():
    for p in gen_over(big()):
        pass
    p = None
    yield


def for_break():
    y = big()
    for p in y:
        break
    y = p = None
    yield


def for_return():
    first(big())
    yield


def for_exception():
    y = big()
    try:
        for p in y:
            raise ValueError
    except ValueError:
        pass
    y = p = None
    yield


def for_nested():
    y = big()
    for p in y:
        for q in y:
            break
    y = p = q = None
    yield


def expression_statement():
    big()
    yield


def call_result_dropped():
    len(big())
    [big()]
    yield


def with_block():
    with Ctx(big()) as c:
        pass
    c = None
    yield


def with_exception():
    try:
        with Ctx(big()) as c:
            raise KeyError
    except KeyError:
        pass
    c = None
    yield


def comprehensions():
    n = len([s for s in big()])
    n = len({s: 1 for s in big()})
    n = len({s for s in big()})
    n = sum(1 for s in big())
    yield


def except_named():
    try:
        raise ValueError(big())
    except ValueError as e:
        pass
    yield


def except_unnamed():
    try:
        raise ValueError(big())
    except ValueError:
        pass
    yield


def except_finally():
    try:
        try:
            raise ValueError(big())
        finally:
            pass
    except ValueError:
        pass
    yield


def raise_in_operation():
    y = big()
    try:
        print(1, 2, y, 1 // 0)
    except ZeroDivisionError:
        pass
    y = None
    yield


def raise_in_subscript():
    y = big()
    try:
        print(1, 2, y, {}[0])
    except KeyError:
        pass
    y = None
    yield


def raise_in_unpacking():
    try:
        a, b = gen_over(big())
    except ValueError:
        pass
    try:
        a, *b, c = [big()]
    except ValueError:
        pass
    yield


def raise_in_call_arguments():
    y = big()
    try:
        print(y, len(y), int("x"))
    except ValueError:
        pass
    y = None
    yield


def unpacking():
    x, y = big(), big()
    x = y = None
    first_item, *rest = big()
    rest = None
    a, b = gen_over([big(), 1])
    a = b = None
    yield


def popped_values():
    big() if N else None
    y = big()
    y[0] if y else y
    not y
    y = None
    yield


def finished_generator_kept():
    g = gen_over(big())
    for p in g:
        pass
    p = None
    yield
    g = None


def generator_frame():
    def g():
        y = big()
        for p in y:
            pass
        y = p = None
        yield 1
        yield 2

    it = g()
    next(it)
    yield
    it = None


SHAPES = [
    for_list, for_range, for_dict, for_generator, for_break, for_return,
    for_exception, for_nested, expression_statement, call_result_dropped,
    with_block, with_exception, comprehensions, except_named,
    except_unnamed, except_finally, raise_in_operation, raise_in_subscript,
    raise_in_unpacking, raise_in_call_arguments, unpacking, popped_values,
    finished_generator_kept, generator_frame,
]


def left_after(shape):
    before = used()
    g = shape()
    next(g)
    left = used() - before
    g.close()
    return left


for shape in SHAPES:
    print(shape.__name__, left_after(shape) < 2000)

# The same in the module's own frame, as a program's main loop has it (the
# collection is asked for here, so that no frame of a helper lies between).
gc.collect()
before = mem_alloc()
y = big()
for p in y:
    pass
y = p = None
gc.collect()
print("module for_list", mem_alloc() - before < 2000)

gc.collect()
before = mem_alloc()
try:
    for p in big():
        raise ValueError
except ValueError:
    pass
gc.collect()
print("module for_exception", mem_alloc() - before < 2000)

# Rounds that each build and drop a list need the memory of one round.
gc.collect()
before = mem_alloc()
peak = 0
for r in range(4):
    data = big()
    data = None
    gc.collect()
    peak = max(peak, mem_alloc() - before)
print("rounds", peak < 2000)
