print("b starts")
import _circ_a
seen = (_circ_a.early, hasattr(_circ_a, "late"))
print("b ends")
