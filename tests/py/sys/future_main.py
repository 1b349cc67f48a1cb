# `from __future__ import` of the features that are always on, and the
# __main__ module: the program's own globals, registered in sys.modules and
# seen the same from a module it imports, also with sys.path empty.
from __future__ import annotations
from __future__ import absolute_import, division, generator_stop, generators, nested_scopes
from __future__ import print_function, unicode_literals, with_statement
import __future__
import sys

import __main__


def f(x: NotDefined) -> AlsoNotDefined:
    return x


print(f(1), 7 / 2, __future__.__name__)
print(__main__ is sys.modules["__main__"], __main__.__name__, __main__.f is f)
marker = "set by main"
import _sees_main

print(_sees_main.seen, marker)
saved_path = sys.path[:]
sys.path.clear()
import __main__ as again

sys.path.extend(saved_path)
print(again is __main__)
try:
    exec("from __future__ import no_such_feature")
except (ImportError, SyntaxError):
    print("unknown feature refused")
