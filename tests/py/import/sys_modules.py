# Entries placed in sys.modules are what import returns; a module may import
# itself while it runs.
import sys


class Fake:
    marker = "fake module"


sys.modules["_fake_mod"] = Fake
import _fake_mod
print(_fake_mod.marker)
from _fake_mod import marker
print(marker)
import _selfimport
print(_selfimport.me is _selfimport)
