# Exceptions of classes derived from the built-in ones: args, matching, attributes, context.
class E(Exception):
    def __init__(self, a, b):
        self.a = a
try:
    raise E(1, 2)
except Exception as e:
    print(e.args, e.a, str(e))
class K(KeyError):
    pass
try:
    raise K("key")
except LookupError as e:
    print(type(e).__name__, e.args, isinstance(e, KeyError))
class Deep(ValueError):
    pass
class Deeper(Deep):
    def __str__(self):
        return "deeper!"
try:
    raise Deeper("x")
except Deep as e:
    print(str(e), e.args)
def f():
    raise Deeper("in f")
try:
    f()
except (TypeError, Deep) as e:
    print("tuple match", type(e).__name__)
class WithAttrs(Exception):
    code = 7
    def describe(self):
        return "code %d: %s" % (self.code, self.args[0])
try:
    raise WithAttrs("oops")
except WithAttrs as e:
    print(e.describe())
    e.code = 9
    print(e.describe(), WithAttrs.code)
class Ctx(Exception): pass
try:
    try:
        raise Ctx("first")
    except Ctx:
        raise Ctx("second")
except Ctx as e:
    print(e.args, e.__context__.args, type(e.__context__).__name__)
x = Deeper("made")
print(x.args, isinstance(x, BaseException), issubclass(Deeper, Exception))
try:
    raise Deeper
except Deeper as e:
    print("class raised", e.args)
