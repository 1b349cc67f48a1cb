from . import _leaf
loaded = "pkg"
