# An uncaught exception without arguments prints its name followed by ": ".
def f():
    raise AttributeError


f()
