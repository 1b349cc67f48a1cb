# An uncaught exception prints its name, ": " and its message: nothing after
# the colon without arguments, the argument alone with one, the tuple with
# several. This one has two arguments and a derived class.
class Fault(ValueError):
    pass


def f(a, b):
    raise Fault(a, b)


f("code", 7)
