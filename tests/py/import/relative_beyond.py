# A relative import that climbs past the top package is refused (CPython's
# text differs), so the expectation is written out.
import sys
try:
    import _tree._sub._toofar
except ImportError as e:
    print("ImportError:", e)
print("_tree._sub._toofar" in sys.modules, "_tree._sub" in sys.modules)
