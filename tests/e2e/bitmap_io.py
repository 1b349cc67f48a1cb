"""Moving pixels between NumPy and Bitmaps on the simulated board.

Pixels go in as files in a bitmap's own row layout (rows of whole 32-bit
words), read by the file's readinto straight into the Bitmap's buffer, and
come back as the hex of that buffer; neither path uses bitmaptools, so the
tools are judged by what NumPy, Pillow or a model in the test computes.
"""
import numpy as np

PRELUDE = """
import displayio

def load(name, w, h, count):
    b = displayio.Bitmap(w, h, count)
    with open(name, "rb") as f:
        f.readinto(b)
    return b

def dump(b):
    print(bytes(memoryview(b)).hex())
"""


def stride_bytes(w, bits):
    return (w * bits + 31) // 32 * 4


def to_file(a, bits):
    """The bytes of a Bitmap of that depth holding the 2-D array a."""
    h, w = a.shape
    out = np.zeros((h, stride_bytes(w, bits)), dtype=np.uint8)
    if bits >= 8:
        raw = a.astype(f"<u{bits // 8}").view(np.uint8).reshape(h, -1)
        out[:, :raw.shape[1]] = raw
    else:
        planes = np.unpackbits(a.astype(np.uint8)[:, :, None], axis=2)[:, :, 8 - bits:].reshape(h, -1)
        packed = np.packbits(planes, axis=1)
        out[:, :packed.shape[1]] = packed
    return out.tobytes()


def from_hex(text, w, h, bits):
    """The 2-D array a Bitmap's dumped buffer holds."""
    raw = np.frombuffer(bytes.fromhex(text), dtype=np.uint8).reshape(h, stride_bytes(w, bits))
    if bits >= 8:
        return raw.view(f"<u{bits // 8}")[:, :w].astype(np.int64)
    planes = np.unpackbits(raw, axis=1).reshape(h, -1, bits)
    weights = 1 << np.arange(bits - 1, -1, -1)
    return (planes * weights).sum(axis=2)[:, :w].astype(np.int64)
