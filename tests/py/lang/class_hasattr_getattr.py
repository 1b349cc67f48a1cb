# getattr/hasattr/setattr with defaults, properties that raise AttributeError,
# and dynamic names (a property failing otherwise: builtins/hasattr_failing.py).
class Config:
    debug = False

    def __init__(self):
        self.name = "cfg"

    @property
    def broken(self):
        raise AttributeError("broken property")


c = Config()
print(getattr(c, "name"), getattr(c, "debug"), getattr(c, "nope", 0))
print(hasattr(c, "name"), hasattr(c, "nope"), hasattr(c, "broken"))
for field in ("a", "b", "c"):
    setattr(c, field, field * 2)
print([getattr(c, f) for f in "abc"])
print(getattr(Config, "debug"), hasattr(Config, "name"))
method = getattr("text", "upper")
print(method())
try:
    getattr(c, "missing")
except AttributeError:
    print("AttributeError without default")
