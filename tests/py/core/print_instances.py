# How instances print: __str__ for print and str (falling back to __repr__),
# __repr__ inside containers and for repr, the default form naming the class,
# and what a method that returns something other than a str prints.
class Both:
    def __str__(self):
        return "str-form"

    def __repr__(self):
        return "repr-form"


class ReprOnly:
    def __repr__(self):
        return "only-repr"


class Neither:
    pass


class Odd:
    def __str__(self):
        return 42

    def __repr__(self):
        return [1, "two"]


class Err(Exception):
    def __repr__(self):
        return "Err-repr"


b, r, n = Both(), ReprOnly(), Neither()
print(b, r, str(b), repr(b), str(r), [b, r], (b,), {"k": b}, "%s %r" % (b, r), "{} {!r}".format(b, b))
text = repr(n)
print(text.startswith("<Neither object at 0x") and text.endswith(">"), str(n) == repr(n), [n][0] is n)
print(Odd(), [Odd()], str(Odd()), repr(Odd()))
print(Err("m"), repr(Err("m")), [Err("m")], str(Err()))
