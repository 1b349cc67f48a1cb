# An exception raised in a finally block while another is unwinding gets that
# one as its context; a handler's own failure chains to the handled one.
def cleanup():
    try:
        raise ValueError("body")
    finally:
        {}["cleanup"]


def handler():
    try:
        cleanup()
    except KeyError as e:
        print("caught", repr(e), "context", repr(e.__context__))
        raise e.__context__


handler()
