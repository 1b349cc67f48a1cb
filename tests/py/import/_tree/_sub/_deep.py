print("load", __name__)
from . import _sib
from .. import _a
from .._a import value
from ._sib import sib
deep = (value, sib, _a.__name__, _sib.__name__)
