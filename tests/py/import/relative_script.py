# A relative import in a top-level script has no package to start from
# (CPython's text differs), so the expectation is written out.
for src in ("from . import _plain", "from .. import x", "from ._plain import x", "from .x import *"):
    try:
        exec(src)
    except ImportError as e:
        print(src, "->", e)
