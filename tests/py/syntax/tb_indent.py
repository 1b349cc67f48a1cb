# An indented line where none may start is an IndentationError naming the
# line of the indent.
print("never printed")
if True:
    x = 1
      y = 2
