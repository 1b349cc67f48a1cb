# Exception classes that mix in plain classes: methods from the mix-in, matching by either base.
class Describe:
    def describe(self):
        return "%s%s" % (type(self).__name__, self.args)


class Retryable:
    retries = 3


class NetError(Describe, Retryable, ConnectionError):
    pass


class ParseFailure(Describe, ValueError):
    def __init__(self, line, text):
        super().__init__(line, text)
        self.line = line


for exc in (NetError("timeout"), ParseFailure(7, "bad token")):
    try:
        raise exc
    except (OSError, ValueError) as e:
        print(e.describe(), isinstance(e, Describe), getattr(e, "retries", None), getattr(e, "line", None))
print(issubclass(NetError, OSError), issubclass(ParseFailure, Describe), issubclass(ParseFailure, OSError))
