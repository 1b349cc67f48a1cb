# A module whose body raises is not registered; its package's earlier
# levels stay.
import sys
for _ in range(2):
    try:
        import _broken_pkg
    except RuntimeError as e:
        print("RuntimeError:", e, "_broken_pkg" in sys.modules)
try:
    import _half._bad
except KeyError as e:
    print("KeyError", "_half" in sys.modules, "_half._bad" in sys.modules)
import _half
print(hasattr(_half, "_bad"))
try:
    import _bad_syntax
except SyntaxError:
    print("SyntaxError", "_bad_syntax" in sys.modules)
