print("init", __name__)
from .. import _a
from .._a import value
sub_value = value + " via sub"
