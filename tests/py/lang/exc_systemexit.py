# SystemExit and KeyboardInterrupt are not Exceptions; they can still be caught.
try:
    raise SystemExit(3)
except Exception:
    print("not reached")
except SystemExit as e:
    print("SystemExit", e.args)
try:
    raise KeyboardInterrupt
except BaseException as e:
    print(type(e).__name__, isinstance(e, Exception))
import sys

try:
    sys.exit(5)
except SystemExit as e:
    print("sys.exit", e.args)
try:
    sys.exit()
except SystemExit as e:
    print("no code", e.args)
print("after")
