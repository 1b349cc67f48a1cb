# A value that is not a module, left in sys.modules under a name being
# imported, is never used as a module by the importer.
import sys

saved = sys.path[:]
try:
    import _planted._sub
except Exception:
    pass
sys.path[:] = saved
print("import returned")
