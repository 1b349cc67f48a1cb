# An exception whose context is itself, or a two-exception loop of contexts:
# printing marks each chained exception while it prints, so the output ends.
a = ValueError("a")
a.__context__ = a
try:
    raise a
except ValueError as e:
    print(e.__context__ is e)
b = TypeError("b")
c = KeyError("c")
b.__context__ = c
c.__context__ = b
raise b
