# Exception attributes: args, str, value of StopIteration, OSError fields.
cases = [ValueError(), ValueError("one"), ValueError(1, 2), IndexError(3)]
for e in cases:
    print(type(e).__name__, e.args, "[" + str(e) + "]")
s = StopIteration(7)
print(s.value, StopIteration().value, s.args)
o = OSError(2, "No such file")
print(o.errno, o.strerror, o.args)
o3 = OSError(13, "denied", "name.txt")
print(o3.errno, o3.filename)
e = Exception("a", "b")
print(e.args[1], len(e.args))
try:
    raise ValueError("payload", 42)
except ValueError as err:
    msg, code = err.args
    print(msg, code)
print(isinstance(ValueError(), Exception), isinstance(KeyboardInterrupt(), Exception))
print(isinstance(SystemExit(), BaseException), issubclass(ZeroDivisionError, ArithmeticError))
print(issubclass(KeyError, LookupError), issubclass(NotImplementedError, RuntimeError))
