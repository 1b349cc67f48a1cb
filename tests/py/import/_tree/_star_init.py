from ._a import *
from ._sub import sub_value
