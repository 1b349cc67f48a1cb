# Circular imports see the partly run module, which is already registered.
import _circ_a
print(_circ_a.late, _circ_a._circ_b.seen)
import _circ_b
print(_circ_b._circ_a is _circ_a)
