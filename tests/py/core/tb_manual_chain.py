# Chains assigned by hand: __cause__ wins only when __suppress_context__ is
# set; clearing __context__ with None and setting __suppress_context__ by
# hand decide what an uncaught exception prints.
x = ValueError("x")
y = KeyError("y")
z = IndexError("z")
z.__context__ = x
z.__cause__ = y
print(z.__suppress_context__)
z.__suppress_context__ = False
print(z.__suppress_context__, z.__cause__ is y, z.__context__ is x)
z.__context__ = None
print(z.__context__)
z.__suppress_context__ = 0
raise z
