# ombrelang.const: the identity at run time, folded by the parser when assigned.
from ombrelang import const
import ombrelang

X = const(40)
print(X + 2, const("s"), const((1, 2)), ombrelang.const(7), ombrelang.__name__)
