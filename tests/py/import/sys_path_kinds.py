# sys.path may be assigned anything: any iterable is searched in order,
# entries that are not strings are passed over, and a value that cannot be
# iterated makes an import raise TypeError. None of them stops the board.
import sys

saved = sys.path
cases = [
    ("tuple", ("_tree",)),
    ("empty tuple", ()),
    ("non-strings around", [5, None, b"_tree", ("_tree",), "_tree"]),
    ("only non-strings", [5, b"_tree"]),
    ("int", 5),
    ("None", None),
    ("float", 1.5),
]
for what, value in cases:
    for name in ("_a", "_nosuch"):
        sys.path = value
        try:
            module = __import__(name)
            print(what, name, "found", module.value)
        except ImportError:
            print(what, name, "ImportError")
        except TypeError:
            print(what, name, "TypeError")
        sys.path = saved
        sys.modules.pop(name, None)
