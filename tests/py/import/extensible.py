# A file on sys.path may replace an extensible built-in module (errno) but not
# a fixed one (gc). The compiler folds errno.NAME to the built-in module's
# number even then; the attribute read at run time is the file's. CPython
# always uses its own errno, so the expectation is written out.
import sys
sys.path.insert(0, "_ext")
import errno
import gc
print(getattr(errno, "ENOENT"), errno.ENOENT, hasattr(gc, "collect"))
