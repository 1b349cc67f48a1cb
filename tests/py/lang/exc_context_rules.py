# The context of a new exception is the exception that an open handler of the
# same frame is handling; a handler in a calling frame does not count. Two
# exceptions raised alternately become each other's context, and printing the
# chain stops where it comes back.
def ctx_name(e):
    c = e.__context__
    return type(c).__name__ if c is not None else None
try:
    try:
        raise KeyError("a")
    except KeyError:
        try:
            raise IndexError("b")
        except IndexError:
            pass
        raise ValueError("c")
except ValueError as e:
    print("context of c:", ctx_name(e))
try:
    try:
        raise KeyError("a")
    finally:
        raise IndexError("b")
except IndexError as e:
    print("finally context:", ctx_name(e))
try:
    try:
        raise KeyError("a")
    except KeyError as k:
        raise k
except KeyError as e:
    print("same exception context:", ctx_name(e))
def handler():
    try:
        raise TypeError("inner")
    except TypeError:
        return sys_like()
def sys_like():
    try:
        raise OSError("deeper")
    except OSError as e:
        return ctx_name(e)
try:
    raise KeyError("outer")
except KeyError:
    print("called from handler:", handler())
e1 = ValueError("one")
e2 = ValueError("two")
try:
    try:
        raise e1
    except ValueError:
        raise e2
except ValueError as got:
    print(got is e2, got.__context__ is e1, e1.__context__)
try:
    try:
        raise e2
    except ValueError:
        raise e1
except ValueError as got:
    print("cycle avoided:", got is e1, got.__context__ is e2, e2.__context__ is None)
try:
    raise e1
except ValueError:
    raise e2
