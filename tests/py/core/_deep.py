# Shared by the recursion programs: runs a case that recurses without end
# and reports whether it ended in the interpreter's recursion error, whose
# text names either limit (the machine stack or the Python stack).
def ends_in_recursion_error(fn):
    try:
        fn()
    except RuntimeError as e:
        text = str(e)
        return text.startswith("maximum recursion depth exceeded") or text == "pystack exhausted"
    return "returned"


def report(cases):
    for name, fn in cases:
        print(name, ends_in_recursion_error(fn))
