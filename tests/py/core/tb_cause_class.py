# A cause must be an exception instance or None: "raise X from SomeClass"
# stores a class into __cause__, which is refused with a TypeError.
class Reason(Exception):
    pass


def go():
    raise KeyError("top") from Reason


go()
