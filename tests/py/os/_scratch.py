# Gives a program a directory of its own to work in: under CPython a fresh
# temporary directory (removed at exit), so the host's files are never
# touched; on the board the program already runs on a blank drive of its own.
import sys

if sys.implementation.name == "cpython":
    import atexit
    import os
    import shutil
    import tempfile

    _dir = tempfile.mkdtemp()
    os.chdir(_dir)
    atexit.register(shutil.rmtree, _dir)
