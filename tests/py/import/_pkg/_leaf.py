from . import _sibling
value = _sibling.value + 1
