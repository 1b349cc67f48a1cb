# Runs a test program under CPython; an exception that escapes prints "!"
# and its type name, as the harness of the program tests does.
import sys

with open(sys.argv[1]) as f:
    src = f.read()
try:
    exec(compile(src, '<test>', 'exec'), {'__name__': '__main__'})
except BaseException as e:
    print('!' + type(e).__name__)
