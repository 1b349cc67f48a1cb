# Nested packages: each __init__ runs once, submodules bind on their parent,
# and the dotted forms of import bind what they should.
import sys
import _tree._sub._deep
print(_tree.top, _tree.a_value, _tree._sub.sub_value)
print(_tree._sub._deep.deep)
print(_tree.__name__, _tree._sub.__name__, _tree._sub._deep.__name__)
import _tree._sub as s
print(s is _tree._sub, s._deep is sys.modules["_tree._sub._deep"])
from _tree._sub import _deep, _sib
print(_deep.deep[1], _sib.sib)
from _tree import _a as alias
print(alias.value, alias is _tree._a)
print(sorted(k for k in sys.modules if k.startswith("_tree")))
print(hasattr(_tree, "__path__"), hasattr(_tree._a, "__path__"))
print(_tree._a.__file__.rsplit(".", 1)[0].endswith("_a"), _tree.__file__.rsplit(".", 1)[0].endswith("__init__"))
