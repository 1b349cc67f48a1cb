# The built-in exception tree: every type's chain of bases, what each
# except clause catches, and matching through tuples and derived classes.
names = ["BaseException", "Exception", "GeneratorExit", "KeyboardInterrupt", "SystemExit",
         "ArithmeticError", "OverflowError", "ZeroDivisionError", "AssertionError", "AttributeError",
         "EOFError", "ImportError", "LookupError", "IndexError", "KeyError", "MemoryError", "NameError",
         "OSError", "ConnectionError", "BrokenPipeError", "TimeoutError", "RuntimeError",
         "NotImplementedError", "StopAsyncIteration", "StopIteration", "SyntaxError", "IndentationError",
         "TypeError", "ValueError", "UnicodeError", "Warning", "FutureWarning"]
builtins_ns = __import__("builtins")
types = [getattr(builtins_ns, n) for n in names]
for t in types:
    chain = [u.__name__ for u in types if u is not t and issubclass(t, u)]
    print(t.__name__, "<", ", ".join(chain))


def catches(exc, clause):
    try:
        raise exc
    except clause:
        return True
    except BaseException:
        return False


class Mine(KeyError):
    pass


print([catches(t(), Exception) for t in types].count(True), catches(Mine(), LookupError),
      catches(Mine(), (ValueError, KeyError)), catches(KeyError(), Mine), catches(SystemExit(), Exception),
      catches(BrokenPipeError(), OSError), catches(TimeoutError(), (ConnectionError,)))
