# The spellings of import statements and what each binds.
import _plain as p1, _star as s1
from _star import (public, also_public,)
from _star import public as pub, func as fn
import _tree._a, _tree._sub
from _tree._sub._deep import deep as deep_value
print(p1.x, s1.public, public, also_public, pub, fn())
print(_tree._a.value, _tree._sub.sub_value, deep_value[0])
from _tree import _sub
print(_sub is _tree._sub)
import _pkg
from _pkg import _sibling as sib
print(sib.value, _pkg._sibling is sib)
