# chr, ord, repr and print with sep, end and file, against CPython.
import sys

for i in [0, 65, 0x7F, 0xE9, 0x3B1, 0x20AC, 0x1F600, 0x10FFFF]:
    c = chr(i)
    print(i, repr(c) if i < 0x10000 else "", len(c), ord(c) == i, len(c.encode()))
print(ord("é"), ord(b"a"), ord(bytearray(b"z")), ord("\x00"))
for bad in [-1, 0x110000]:
    try:
        chr(bad)
    except ValueError:
        print("chr ValueError", bad)
for bad in ["ab", "", b"ab", b""]:
    try:
        ord(bad)
    except TypeError:
        print("ord TypeError", repr(bad))

for v in [1, -2, "s", "it's", 'q"', "a\nb\t\\", b"\x00\xff", [1, "a"], (1,), (), {1: "b"}, None, True, 2 ** 80]:
    print(repr(v), repr(v) == repr(v), type(repr(v)).__name__)

print()
print(1, 2, 3)
print(1, 2, 3, sep="")
print(1, 2, 3, sep=", ", end="!\n")
print("no end", end="")
print(" -- next")
print(sep="x")
print("a", "b", sep="\n")
print(end="")
print(*[1, 2], sep="-", end=".\n")
print("to stdout", file=sys.stdout)
print("explicit", None, sep=" ", end="\n", file=sys.stdout, flush=True)

print(str(1) + str([1, 2]) + str(None) + str(b"x"))
