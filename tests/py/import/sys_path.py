# sys.path entries are searched in order; one added at run time is used and
# a removed one no longer is.
import sys
sys.path.insert(0, "_tree")
import _a as found
print(found.value, found.__name__)
sys.path.remove("_tree")
del sys.modules["_a"]
try:
    import _a
except ImportError:
    print("not found once the entry is gone")
