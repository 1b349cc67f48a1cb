import sys
import _plain
import _plain as again
print(_plain.x, again is _plain, "_plain" in sys.modules)

import _pkg._leaf
print(_pkg.loaded, _pkg._leaf.value, _pkg._leaf._sibling.value)
from _pkg import _sibling
print(_sibling.value)
print(__import__("_pkg._leaf").__name__, __import__("_pkg._leaf", None, None, ["x"]).__name__)

for _ in range(2):
    try:
        import _fails
    except ValueError as e:
        print("failed:", e, "_fails" in sys.modules)

# CPython raises the ImportError subclass ModuleNotFoundError; this board has
# only the base class, so the check is for the family.
try:
    import _no_such_module
except ImportError as e:
    print("missing:", isinstance(e, ImportError))

try:
    from . import _plain
except ImportError as e:
    print(type(e).__name__)
