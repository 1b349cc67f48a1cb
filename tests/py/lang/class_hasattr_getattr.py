# getattr/hasattr/setattr with defaults, properties that raise, and dynamic names.
class Config:
    debug = False

    def __init__(self):
        self.name = "cfg"

    @property
    def broken(self):
        raise AttributeError("broken property")

    @property
    def failing(self):
        raise ValueError("not an attribute error")


c = Config()
print(getattr(c, "name"), getattr(c, "debug"), getattr(c, "nope", 0))
print(hasattr(c, "name"), hasattr(c, "nope"), hasattr(c, "broken"))
try:
    hasattr(c, "failing")
except ValueError:
    print("hasattr lets ValueError through")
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
