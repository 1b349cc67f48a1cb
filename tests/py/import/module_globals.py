# Functions and generators of a module keep that module's globals when
# called from elsewhere.
import _uses_globals as m

state = "importer state"
print(m.read(), next(m.gen()))
m.state = "changed from outside"
print(m.read(), list(m.gen()), state)
