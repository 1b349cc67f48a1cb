# from m import * takes every public name of the module: __all__ does not
# restrict it here (CPython honours it), so the expectation is written out.
from _star_all import *
print(listed, unlisted)
