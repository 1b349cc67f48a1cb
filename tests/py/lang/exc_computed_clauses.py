# except clauses whose class expression is computed: calls, tuples, empty tuples, subscripts.
calls = []
def kind(t):
    calls.append(t.__name__)
    return t
try:
    raise KeyError
except kind(ValueError):
    print("no")
except kind(LookupError):
    print("LookupError clause matched", calls)
def pick(flag):
    return (KeyError, IndexError) if flag else ()
for flag in (True, False):
    try:
        try:
            [][0]
        except pick(flag):
            print("caught by tuple", flag)
    except IndexError:
        print("empty tuple catches nothing")
try:
    try:
        raise ValueError
    except undefined_name:
        pass
except NameError:
    print("NameError while matching")
errs = [ValueError, TypeError]
try:
    raise TypeError("t")
except errs[1] as e:
    print("subscript clause", e)
