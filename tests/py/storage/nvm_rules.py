# The index rules microcontroller.nvm shares with bytearray, with CPython's
# bytearray of the same length as the oracle: negative indexes, the ends,
# out-of-range indexes and values, non-int indexes and values, and slice
# reads and same-length slice stores with their clamping.
try:
    from microcontroller import nvm
except ImportError:
    nvm = bytearray(b"\xff" * 8192)

print(len(nvm), bool(nvm))
nvm[0:8] = bytes(range(8))
nvm[-8:] = bytearray(b"ABCDEFGH")


def attempt(what, f):
    try:
        print(what, repr(f()))
    except Exception as e:
        print(what, type(e).__name__)


def store(i, v):
    nvm[i] = v
    return nvm[i]


LOADS = [0, 7, -1, -8, 8191, -8192, 8192, -8193, True, "0", 1.0, None]
for i in LOADS:
    attempt("load %r" % (i,), lambda: nvm[i])

STORES = [(1, 0), (2, 255), (-1, 0x7F), (3, 256), (3, -1), (8192, 1), (-8193, 1),
          (3, "a"), (3, 1.5), (3, b"a"), ("1", 1)]
for i, v in STORES:
    attempt("store %r %r" % (i, v), lambda: store(i, v))

SLICES = [(0, 8), (-8, None), (None, 4), (8190, 9000), (-9000, 3), (5, 2), (8192, None), (3, 3)]
for a, b in SLICES:
    attempt("slice %r %r" % (a, b), lambda: bytes(nvm[a:b]))

SAME_LENGTH = [(10, 13, b"xyz"), (-3, None, bytearray(b"end")), (20, 22, memoryview(b"mv")),
               (8190, 9000, b"zz"), (30, 30, b"")]
for a, b, v in SAME_LENGTH:
    def put():
        nvm[a:b] = v
        return bytes(nvm[a:b])
    attempt("slice store %r %r" % (a, b), put)
print(bytes(nvm[0:24]), bytes(nvm[-8:]))
