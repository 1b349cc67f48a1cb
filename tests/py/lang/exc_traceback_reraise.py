# A traceback grows by one entry per frame the exception passes through; a bare
# re-raise or a finally that passes the exception on adds no entry of its own.
def source():
    raise KeyError("lost")


def relay():
    try:
        source()
    except KeyError:
        raise


def cleanup():
    try:
        relay()
    finally:
        print("cleanup ran")


def rename():
    try:
        cleanup()
    except KeyError as e:
        raise e


rename()
