# An uncaught exception is printed in the exception kind, which asks the
# class for __repr__ (not __str__): a class that defines __repr__ prints only
# what it returns, after the traceback lines.
class Described(Exception):
    def __repr__(self):
        return "Described(custom)"

    def __str__(self):
        return "str form"


def fail():
    raise Described("m")


print(str(Described("m")), repr(Described("m")))
fail()
