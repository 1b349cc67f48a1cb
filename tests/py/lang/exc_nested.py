# Nested try blocks: inner handlers, outer handlers, and handlers that raise.
def level(n, log):
    try:
        log.append("enter %d" % n)
        if n == 0:
            raise ValueError("bottom")
        level(n - 1, log)
    except KeyError:
        log.append("wrong handler %d" % n)
    finally:
        log.append("leave %d" % n)


log = []
try:
    level(2, log)
except ValueError as e:
    log.append("top " + str(e))
print(log)

result = []
try:
    try:
        try:
            raise IndexError("i")
        except IndexError:
            result.append("inner")
            raise KeyError("k")
        finally:
            result.append("inner finally")
    except KeyError:
        result.append("middle")
        raise RuntimeError("r")
    else:
        result.append("not reached")
except RuntimeError as e:
    result.append("outer " + str(e))
print(result)


def handler_in_handler():
    try:
        raise ValueError
    except ValueError:
        try:
            raise TypeError
        except TypeError:
            return "both handled"


print(handler_in_handler())
