# sys.modules caches modules: a second import does not run the body; dropping
# the entry makes the next import run it again; imports bind locally.
import sys
import _counter
import _counter as c2
print(c2 is _counter, "_counter" in sys.modules)
_counter.added = "kept"
import _counter
print(_counter.added)
del sys.modules["_counter"]
import _counter as fresh
print(fresh is c2, hasattr(fresh, "added"))


def local_import():
    import _plain
    from _star import public as p
    return _plain.x, p


print(local_import(), "_plain" in globals(), "p" in globals())


class Holder:
    import _star
    from _star import public


print(Holder._star.public, Holder.public)
# A precompiled module's file ends in .qxy.
print(_counter.__name__, _counter.__file__.rsplit(".", 1)[0].endswith("_counter"))
