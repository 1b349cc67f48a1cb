print("a starts")
early = "a early"
import _circ_b
late = "a late"
print("a ends, b saw", _circ_b.seen)
