# ImportError and argument errors of the importer, printed with their texts
# (CPython words them differently), so the expectation is written out.
def attempt(label, fn):
    try:
        fn()
        print(label, "imported")
    except Exception as e:
        print(label, type(e).__name__, e)


def missing_top():
    import _missing


def missing_sub():
    import _pkg._missing


def missing_below_module():
    import _plain._sub


def missing_name():
    from _plain import nothing_here


attempt("top", missing_top)
attempt("sub", missing_sub)
attempt("module", missing_below_module)
attempt("name", missing_name)
attempt("negative level", lambda: __import__("_plain", None, None, None, -1))
attempt("empty name", lambda: __import__(""))
attempt("globals not dict", lambda: __import__("x", [], None, None, 1))
attempt("globals without name", lambda: __import__("x", {}, None, None, 1))
attempt("above top", lambda: __import__("x", {"__name__": "_pkg"}, None, None, 2))
attempt("relative ok", lambda: print(__import__("_leaf", {"__name__": "_pkg._x"}, None, ["value"], 1).value))
