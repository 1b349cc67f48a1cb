# Digests and decompression of fixed inputs against CPython's own modules.
import hashlib
import zlib

for name in ("sha1", "sha256"):
    h = hashlib.new(name, b"abc")
    first = h.digest()
    print(name, h.digest_size, first.hex(), h.digest() == first)
    h.update(b"def" * 100)
    print(h.digest().hex())
    print(hashlib.new(name).digest().hex())
for name in ("sha3", ""):
    try:
        hashlib.new(name)
    except ValueError as e:
        print(name, "refused")

# zlib.compress(b"hello hello hello world", 9) and its raw and gzip forms.
text = b"hello hello hello world"
streams = [
    (b'x\xda\xcbH\xcd\xc9\xc9W\xc8@"\xcb\xf3\x8brR\x00h}\x08\xc5', 0),
    (b'\xcbH\xcd\xc9\xc9W\xc8@"\xcb\xf3\x8brR\x00', -15),
    (b'\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcbH\xcd\xc9\xc9W\xc8@"\xcb\xf3\x8brR\x00&\xe6Z\x81\x17\x00\x00\x00', 31),
]
for data, wbits in streams:
    out = zlib.decompress(data, wbits)
    print(wbits, bytes(out) == text, zlib.decompress(data, wbits) == zlib.decompress(data, wbits))
for data, wbits in [(streams[2][0], 0), (streams[0][0][:-1], 0), (streams[0][0][:5], 0), (b"", 0),
                    (streams[0][0][:-1] + b"\x00", 0)]:
    try:
        zlib.decompress(data, wbits)
        print("decompressed")
    except Exception as e:
        print("refused", type(e).__name__ in ("ValueError", "error"))
