# from m import * takes the module's public names only.
from _star import *
print(public, also_public, func(), Klass.__name__)
print("_private" in globals())
