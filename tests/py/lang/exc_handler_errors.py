# Errors raised by exception handling itself.
def show(fn):
    try:
        fn()
    except Exception as e:
        print(type(e).__name__ + ":", e)


def bare_raise():
    raise


def bad_tuple():
    try:
        raise KeyError("k")
    except (ValueError, 3):
        pass


def good_tuple_first():
    try:
        raise ValueError("v")
    except (ValueError, 3):
        return "matched before the bad item"


def not_exception():
    raise 42


show(bare_raise)
show(bad_tuple)
print(good_tuple_first())
show(not_exception)


def after_handler():
    try:
        raise ValueError("done")
    except ValueError:
        pass
    raise


show(after_handler)
