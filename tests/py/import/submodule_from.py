# from package import name loads a submodule that the package did not load.
import sys
import _ns2
print("_ns2._late" in sys.modules)
from _ns2 import _late
print(_late.value, "_ns2._late" in sys.modules, _ns2._late is _late)
from _tree import *
print("top" in dir(), "_a" in dir())
