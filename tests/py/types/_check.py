# Shared by the programs here: one line per case, the value or the type of
# the exception, so one failing case never hides the others. `msg` adds the
# exception's text for programs whose expectation is checked in.
def show(f, msg=False):
    try:
        r = f()
    except Exception as e:
        print(type(e).__name__ + (': ' + str(e) if msg else ''))
        return
    print(repr(r))


def table(cases, msg=False):
    for f in cases:
        show(f, msg)
