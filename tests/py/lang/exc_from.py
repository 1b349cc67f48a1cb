# raise ... from ...: __cause__, __context__ and __suppress_context__.
class AppError(Exception):
    pass


def load(key):
    data = {"a": 1}
    try:
        return data[key]
    except KeyError as e:
        raise AppError("no " + key) from e


try:
    load("b")
except AppError as e:
    print(type(e.__cause__).__name__, e.__cause__.args, e.__suppress_context__)
    print(type(e.__context__).__name__)

try:
    try:
        1 // 0
    except ZeroDivisionError:
        raise ValueError("hidden context") from None
except ValueError as e:
    print(e.__cause__, e.__suppress_context__, type(e.__context__).__name__)

try:
    raise RuntimeError("direct") from KeyError("cause")
except RuntimeError as e:
    print(type(e.__cause__).__name__, e.__cause__.args, e.__context__)

e = ValueError("fresh")
print(e.__cause__, e.__context__, e.__suppress_context__)
e.__cause__ = KeyError("set")
print(type(e.__cause__).__name__, e.__suppress_context__)
try:
    e.__cause__ = 5
except TypeError:
    print("TypeError for a non-exception cause")
