print("init _tree", __name__)
from . import _a
from ._a import value as a_value
top = "tree top"
