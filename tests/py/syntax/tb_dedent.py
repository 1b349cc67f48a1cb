# A dedent to a column no outer block uses is an IndentationError; it is
# reported at the end of the line before the dedent, where the newline is.
def f():
    if True:
        return 1
  return 2
