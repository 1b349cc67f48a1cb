# What the displayio programs share: item stores and deletes as calls, and
# running a call that may raise, printing its answer or its exception.


def setitem(o, i, v):
    o[i] = v


def delitem(o, i):
    del o[i]


def attempt(f, show=None):
    try:
        r = f()
        print("ok", show(r) if show else r)
    except Exception as e:
        print(type(e).__name__, e)
