# With sys.path empty only built-in modules import: a module loaded earlier
# from a file is no longer found, and a file that replaced an extensible
# built-in gives way to the built-in again. CPython keeps using sys.modules,
# so the expectation is written out.
import sys
sys.path.insert(0, "_ext")
import _plain
import errno
print(errno.__name__, getattr(errno, "ENOENT"))
sys.path.clear()
try:
    import _plain
except ImportError as e:
    print("ImportError:", e)
import errno
print(getattr(errno, "ENOENT"))
import gc
print(hasattr(gc, "collect"))
