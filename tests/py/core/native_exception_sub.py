# Classes derived from exception types: extra attributes from __init__, a
# native part made by super().__init__ (or from the call's arguments when
# __init__ does not call it), args and str from the native part, matching by
# every base, and overridden __str__.
class AppError(Exception):
    def __init__(self, code, msg="failed"):
        super().__init__(msg, code)
        self.code = code


class Quiet(ValueError):
    def __init__(self, detail):
        self.detail = detail


class Shown(KeyError):
    def __str__(self):
        return "shown: " + repr(self.args)


for make in [lambda: AppError(3), lambda: AppError(4, "bad"), lambda: Quiet("d"), lambda: Shown("k", 1)]:
    try:
        raise make()
    except Exception as e:
        print(type(e).__name__, e.args, str(e), getattr(e, "code", None), getattr(e, "detail", None),
              isinstance(e, (ValueError, LookupError)), isinstance(e, Exception))
try:
    try:
        raise Quiet("inner")
    except ValueError as v:
        raise AppError(9) from v
except AppError as a:
    print(type(a.__cause__).__name__, a.__cause__.detail, a.code, a.args)


class Multi(AppError, ):
    pass


try:
    raise Multi(1, "multi")
except AppError as e:
    print(type(e).__name__, e.code, e.args, issubclass(Multi, Exception))
