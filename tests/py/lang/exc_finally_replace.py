# An exception raised in finally or in a handler replaces the one in flight.
def replace_in_finally():
    try:
        raise ValueError("first")
    finally:
        raise KeyError("second")


try:
    replace_in_finally()
except Exception as e:
    print(type(e).__name__, type(e.__context__).__name__)


def else_raises():
    try:
        pass
    except ValueError:
        return "handler"
    else:
        raise TypeError("from else")
    finally:
        print("finally after else")


try:
    else_raises()
except TypeError as e:
    print("TypeError", e)


def return_from_handler():
    try:
        raise ValueError
    except ValueError:
        return "from handler"
    finally:
        print("finally after handler return")


print(return_from_handler())


def break_swallows():
    for i in range(3):
        try:
            raise ValueError(i)
        finally:
            break
    return "swallowed by break"


print(break_swallows())


def continue_in_finally():
    out = []
    for i in range(3):
        try:
            if i == 1:
                raise KeyError
            out.append(i)
        finally:
            continue
    return out


print(continue_in_finally())
