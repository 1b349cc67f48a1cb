# The name bound by "except ... as" is removed when the handler ends.
e = "before"
try:
    raise ValueError("v")
except ValueError as e:
    print("inside", e)
try:
    print(e)
except NameError:
    print("e is unbound after the handler")


def in_function():
    try:
        1 // 0
    except ZeroDivisionError as err:
        saved = err
    try:
        err
        return "still bound"
    except NameError:
        return "unbound", type(saved).__name__


print(in_function())
for i in range(2):
    try:
        raise KeyError(i)
    except KeyError as loop_err:
        last = loop_err.args
print(last, "loop_err" in globals())
