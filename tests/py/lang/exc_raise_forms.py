# raise with a class, an instance, an expression; exceptions as values.
def classify(thing):
    try:
        raise thing
    except ValueError as e:
        return "ValueError", e.args
    except Exception as e:
        return type(e).__name__, e.args


print(classify(ValueError), classify(ValueError("msg")), classify(KeyError("k")))
errors = [IndexError, TypeError("t"), ZeroDivisionError]
print([classify(x) for x in errors])
exc = RuntimeError("stored")
for _ in range(2):
    try:
        raise exc
    except RuntimeError as e:
        print(e is exc, e.args)
try:
    raise (ValueError if True else KeyError)("chosen")
except ValueError as e:
    print("chosen", e)
handlers = {ValueError: "v", KeyError: "k"}
for cls in (KeyError, ValueError):
    try:
        raise cls()
    except tuple(handlers) as e:
        print(handlers[type(e)])
