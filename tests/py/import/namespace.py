# A directory without __init__.py imports as a namespace package that runs
# nothing; a file beside a directory of the same name wins.
import _ns._mod
print(_ns._mod.value, _ns._mod.__name__)
from _ns._inner import _leaf
print(_leaf.leaf)
import _ns._inner._leaf as same
print(same is _leaf)
import _both
print(_both.kind)
try:
    import _both._inside
except ImportError:
    print("a plain module has no submodules")
