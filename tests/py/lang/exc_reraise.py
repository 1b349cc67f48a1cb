# Re-raising: bare raise, raise e, raising a new exception in a handler.
def inner():
    raise ValueError("original")


def bare_reraise():
    try:
        inner()
    except ValueError:
        raise


def named_reraise():
    try:
        inner()
    except ValueError as e:
        raise e


def convert():
    try:
        inner()
    except ValueError as e:
        raise TypeError("converted")


for fn in (bare_reraise, named_reraise, convert):
    try:
        fn()
    except Exception as e:
        ctx = e.__context__
        print(fn.__name__, type(e).__name__, e.args, type(ctx).__name__ if ctx else None)


def reraise_after_cleanup(log):
    try:
        raise KeyError("k")
    except KeyError:
        log.append("cleanup")
        raise


log = []
try:
    reraise_after_cleanup(log)
except KeyError as e:
    print("got", e.args, log)


def raise_in_finally():
    try:
        raise ValueError("first")
    finally:
        pass


try:
    raise_in_finally()
except ValueError as e:
    print("finally passes it on", e)
