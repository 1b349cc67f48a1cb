# raise ... from: a cause printed with "direct cause", a cause that is a class
# (instantiated first), a caught cause that also had a context (the context is
# shown above the cause), and "from None" (nothing chained is printed).
def quiet():
    try:
        [][1]
    except IndexError:
        raise ValueError("hidden") from None


try:
    quiet()
except ValueError as e:
    print("suppressed:", e.__suppress_context__, e.__cause__, type(e.__context__).__name__)


def inner():
    try:
        1 // 0
    except ZeroDivisionError:
        raise LookupError("inner")


def outer():
    try:
        inner()
    except LookupError as e:
        raise TypeError("outer") from e


outer()
