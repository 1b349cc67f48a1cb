def check(v):
    if v < 0:
        raise ValueError("negative")
    return v

for v in (1, -1):
    try:
        print(check(v))
    except ValueError as e:
        print("caught", type(e).__name__, e.args)
    finally:
        print("finally", v)

try:
    {}["missing"]
except KeyError as e:
    print("KeyError", repr(e.args[0]))

try:
    try:
        1 // 0
    except ZeroDivisionError:
        raise RuntimeError("wrapped")
except RuntimeError as e:
    print(e)
