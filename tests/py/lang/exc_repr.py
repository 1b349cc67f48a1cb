# repr and str of exceptions: the argument tuple is printed as it stands.
for e in (ValueError(), ValueError("one"), ValueError(1, 2), KeyError("k")):
    print(repr(e), "[" + str(e) + "]")


class Mine(Exception):
    pass


print(repr(Mine("m")), str(Mine("m")), str(Mine()))
