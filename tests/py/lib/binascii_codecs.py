# hex, base64 and CRC-32 against CPython, including text the decoder skips.
import binascii

samples = [b"", b"a", b"ab", b"abc", b"abcd", bytes(range(256)), b"\xff\x00" * 7]
for s in samples:
    enc = binascii.b2a_base64(s)
    print(binascii.hexlify(s), enc, binascii.b2a_base64(s, newline=False),
          binascii.a2b_base64(enc) == s, binascii.unhexlify(binascii.hexlify(s)) == s,
          binascii.crc32(s), binascii.crc32(s, 0x12345678))
print(binascii.hexlify(b"\x01\x02\x03", "-"), binascii.hexlify(b"\x01\x02", b":"))
print(binascii.crc32(b"6789", binascii.crc32(b"12345")) == binascii.crc32(b"123456789"))
print(binascii.crc32(b"x", -1), binascii.crc32(b"x", 2**32 + 5) == binascii.crc32(b"x", 5))
print(binascii.a2b_base64("YW Jj\nZA=="), binascii.a2b_base64(b"YWJjZA"[:4]))
print(binascii.unhexlify("DEADbeef"))
for bad in ["YWJjZA=", "YWJjZ", "Y"]:
    try:
        binascii.a2b_base64(bad)
        print(bad, "decoded")
    except ValueError:
        print(bad, "refused")
for bad in ["abc", "zz"]:
    try:
        binascii.unhexlify(bad)
        print(bad, "decoded")
    except ValueError:
        print(bad, "refused")
for fn in (binascii.b2a_base64, binascii.crc32):
    try:
        fn("text")
    except TypeError:
        print("str refused")
