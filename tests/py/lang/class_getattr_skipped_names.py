# __getattr__ answers ordinary missing names but is not asked for the names
# of the attribute protocol itself (__get__, __set__, __setattr__ ...).
class Anything:
    def __getattr__(self, name):
        return "made " + name


a = Anything()
print(a.colour, a.__len__)
for name in ("__get__", "__set__", "__delete__", "__setattr__", "__delattr__", "__set_name__"):
    try:
        print(name, getattr(a, name))
    except AttributeError:
        print(name, "missing")
print(hasattr(a, "__get__"), hasattr(a, "plain"))
