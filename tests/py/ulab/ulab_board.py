# ulab where no outside oracle speaks: the printed forms, the import forms,
# sizes that must fail with MemoryError rather than wrap, memory shared by
# views and buffers (and kept alive by them across collections), and the
# documented differences from NumPy.
import gc
import ulab
from ulab import numpy as np
import ulab.numpy.linalg
import ulab.scipy.signal

print(ulab.numpy is np, ulab.numpy.linalg is np.linalg, ulab.scipy.signal.sosfilt is not None, type(ulab.__version__))

# printing
print(repr(np.array([1, 2], dtype=np.int16)), repr(np.array([1.5, -2.0])), repr(np.array([True, False])))
print(repr(np.zeros((2, 2, 2), dtype=np.uint8)))
print(np.array([[1, 2], [3, 4]], dtype=np.int8))
print(np.arange(1001))
print(np.get_printoptions())
np.set_printoptions(threshold=5, edgeitems=2)
print(np.arange(6), np.arange(5), np.arange(12).reshape((4, 3)))
np.set_printoptions(threshold=1000, edgeitems=3)
print(np.uint8, repr(np.float), np.array([1.0]).dtype == np.float32)

# sizes: checked, never wrapped
for shape in [(65536, 65536), (65536, 65536, 65536, 2), 100000000, (2, 2**30)]:
    try:
        np.zeros(shape, dtype=np.uint8)
        print("made", shape)
    except MemoryError:
        print("MemoryError", shape)
try:
    np.ones((3, 4)).reshape((65536, 65536))
except ValueError:
    print("ValueError reshape")
try:
    np.zeros((1, 1, 1, 1, 1))
except ValueError:
    print("ValueError dims")

# views share memory and keep it alive
base = np.arange(10, dtype=np.int16)
view = base[2:8:2]
del base
gc.collect()
junk = [bytearray(64) for _ in range(50)]
view[0] = 99
print(view, view.strides)
buf = bytearray(b"\x01\x00\x02\x00\x03\x00")
fb = np.frombuffer(buf, dtype=np.int16)
fb[1] = 7
print(buf, fb)
ro = np.frombuffer(b"\x01\x02", dtype=np.uint8)
try:
    ro[0] = 5
except ValueError:
    print("ValueError read-only")
b2 = bytearray(b"\x05\x06")
f2 = np.frombuffer(b2, dtype=np.uint8)
b2.extend(b"\x07" * 200)  # the bytearray moves its items; the array keeps the old ones
gc.collect()
print(f2)
m = memoryview(np.array([1, 2, 3], dtype=np.uint16))
print(m[1], len(m))
t = np.arange(6).reshape((2, 3)).T
try:
    memoryview(t)  # only contiguous arrays lend their buffer
except TypeError:
    print("TypeError not contiguous")
print(t.tobytes())

# overlapping assignment copies first, as NumPy's does
o = np.arange(6, dtype=np.uint8)
o[1:] = o[:-1]
print(o)

# the documented differences
print(np.array([1, 2, 3]).dtype, np.arange(4).dtype, np.sum(np.array([1, 2], dtype=np.uint8), axis=0))
try:
    float(np.array([2.5]))  # arrays are no numbers here: a[0] converts
except (TypeError, ValueError):
    print("no float()")
print(np.fft.fft(np.array([1.0, 0.0, 0.0, 0.0])))
try:
    np.fft.fft(np.zeros(6))
except ValueError:
    print("ValueError fft length")
v = np.vectorize(lambda x: x + 1, otypes=np.uint8)
print(v(np.array([254, 255], dtype=np.uint8)))

# steps of any size select as slices of lists do
s = np.arange(5, dtype=np.uint8)
print(s[::2**31 - 1], s[::-(2**40)], s[3::2**62], len(s[10:2**40]), list(range(5))[::2**31 - 1])
