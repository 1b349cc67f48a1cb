# Module objects: attributes from the globals, __dict__, a module-level
# __getattr__ for unknown names (not for __getattr__ itself), stores and
# deletes, the printed forms, and names assigned to builtins that become
# visible everywhere until deleted.
import builtins
import sys
import _lazy_module as lazy

print(lazy.present, lazy.lazy_value, lazy.__name__, "present" in lazy.__dict__)
try:
    lazy.other
except AttributeError as e:
    print("AttributeError", e.args)
print(lazy.asked, hasattr(lazy, "lazy_x"), getattr(lazy, "nope", "default"))
lazy.added = 5
print(lazy.added, lazy.__dict__["added"])
del lazy.added
print(hasattr(lazy, "added"))
try:
    del lazy.never_there
except (KeyError, AttributeError) as e:
    print("delete of a missing name:", type(e).__name__)
print(repr(sys), repr(builtins), repr(lazy).startswith("<module '_lazy_module' from '"), type(sys).__name__)
builtins.everywhere = "from builtins"


def reader():
    return everywhere


print(reader(), lazy.__dict__.get("everywhere"))
del builtins.everywhere
try:
    reader()
except NameError as e:
    print("NameError:", e)
for text, fn in [("sys.new_attr = 1", lambda: setattr(sys, "new_attr", 1)),
                 ("gc.x = 3", lambda: setattr(__import__("gc"), "x", 3))]:
    try:
        fn()
        print(text, "-> stored")
    except AttributeError as e:
        print(text, "-> AttributeError:", e)
