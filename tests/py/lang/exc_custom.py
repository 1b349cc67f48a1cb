# Custom exception classes: hierarchies, extra attributes, str of the instance.
class AppError(Exception):
    pass


class NotFound(AppError):
    def __init__(self, name):
        super().__init__("not found: " + name)
        self.name = name


class Invalid(AppError):
    def __init__(self, field, value):
        super().__init__(field, value)
        self.field = field

    def __str__(self):
        return "invalid %s=%r" % self.args


def check(case):
    if case == 1:
        raise NotFound("cfg")
    if case == 2:
        raise Invalid("port", -1)
    if case == 3:
        raise AppError
    return "ok"


for case in range(4):
    try:
        print(check(case))
    except NotFound as e:
        print("NotFound", e.name, str(e), e.args)
    except AppError as e:
        print(type(e).__name__, str(e), e.args, isinstance(e, Exception))

print(issubclass(NotFound, AppError), issubclass(AppError, Exception), issubclass(NotFound, ValueError))


class Chain(ValueError):
    pass


try:
    int("x")
except ValueError:
    try:
        raise Chain("chained")
    except ValueError as e:
        print(type(e).__name__, type(e.__context__).__name__)
