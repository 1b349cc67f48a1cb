# Every format code in every byte order (native only where the hosts agree), packed and unpacked, against CPython.
import struct

values = [("b", -5), ("B", 250), ("h", -1234), ("H", 65000), ("i", -70000), ("I", 4000000000),
          ("l", -2000000000), ("L", 3000000000), ("q", -(2**40)), ("Q", 2**63 + 7), ("e", -2.5),
          ("s", b"ab"), ("f", 1.5), ("d", -0.25), ("x", None)]
for order in "<>!=@":
    for code, v in values:
        if order == "@" and code in "lL":
            continue  # a native long is 8 bytes on CPython's host
        fmt = order + ("2s" if code == "s" else code)
        args = () if v is None else (v,)
        data = struct.pack(fmt, *args)
        print(fmt, struct.calcsize(fmt), data.hex(), struct.unpack(fmt, data))

mixed = "<bHi2sqf"
data = struct.pack(mixed, 1, 2, 3, b"xy", 4, 0.5)
print(struct.calcsize(mixed), data.hex(), struct.unpack(mixed, data))
print(struct.calcsize(">3h2i"), struct.unpack(">3h2i", bytes(range(14))))
buf = bytearray(12)
struct.pack_into("<hI", buf, 2, -2, 0xDEADBEEF)
print(buf.hex(), struct.unpack_from("<hI", buf, 2), struct.unpack_from("<I", buf, -4))

for fmt, args in [("<b", (200,)), ("<B", (-1,)), ("<h", (40000,)), ("<i", ("x",)), ("<2i", (1,))]:
    try:
        struct.pack(fmt, *args)
        print(fmt, "packed")
    except Exception:
        print(fmt, "refused")
for fmt, data in [("<i", b"abc"), ("<h", b"abc")]:
    try:
        struct.unpack(fmt, data)
    except Exception:
        print(fmt, "short")
