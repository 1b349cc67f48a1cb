# Stores into the chain attributes: exception instances and None are taken,
# anything else is refused naming the attribute and the accepted types;
# __cause__ also sets __suppress_context__, which takes any truth value.
e = ValueError("e")
other = KeyError("o")


class Mine(Exception):
    pass


for attr in ["__cause__", "__context__", "__traceback__"]:
    for value in [other, Mine(), None, 5, "text", ValueError, [other]]:
        try:
            setattr(e, attr, value)
            got = getattr(e, attr)
            print(attr, "took", type(value).__name__, "->", repr(got) if got is None else type(got).__name__)
        except TypeError as t:
            print(attr, "refused:", t)
for value in [1, 0, "", "x", [], None]:
    e.__suppress_context__ = value
    print("suppress", repr(value), e.__suppress_context__)
f = IndexError("f")
print(f.__suppress_context__)
f.__cause__ = None
print(f.__suppress_context__, f.__cause__)
try:
    f.__notes__ = 1
except AttributeError:
    print("other names cannot be stored")
