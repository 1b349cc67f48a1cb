# Recursion that passes through built-in code on every level: key functions
# of sorted and min, map and filter callbacks, str.format of an object,
# dict equality, exec and eval, getattr, super().__init__, iteration and
# membership protocols. Each ends in the recursion error.
from _deep import report


def via_sorted():
    return sorted([1, 2], key=lambda v: via_sorted())


def via_min():
    return min([1, 2], key=lambda v: via_min())


def via_map():
    return list(map(lambda v: via_map(), [1]))


def via_filter():
    return list(filter(lambda v: via_filter(), [1]))


class Text:
    def __str__(self):
        return "{}".format(Text())


class Key:
    def __hash__(self):
        return 1

    def __eq__(self, o):
        return {Key(): 1} == {Key(): 1}


def via_exec():
    exec("via_exec()", {"via_exec": via_exec})


def via_eval():
    return eval("f()", {"f": via_eval})


class Lookup:
    def __getattr__(self, name):
        return getattr(Lookup(), name)


class A:
    def __init__(self):
        B()


class B(A):
    def __init__(self):
        super().__init__()


class Iter:
    def __iter__(self):
        return iter(Iter())


class Contains:
    def __contains__(self, v):
        return v in Contains()


report([("sorted key", via_sorted), ("min key", via_min), ("map", via_map), ("filter", via_filter),
        ("str.format", lambda: str(Text())), ("dict equality", lambda: {Key(): 1} == {Key(): 1}),
        ("exec", via_exec), ("eval", via_eval), ("getattr", lambda: getattr(Lookup(), "x")),
        ("super().__init__", B), ("iter", lambda: list(Iter())), ("in", lambda: 1 in Contains())])
print("after:", sorted([3, 1, 2]), eval("1 + 1"))
