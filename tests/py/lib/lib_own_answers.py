# Where the library modules deliberately answer differently from CPython:
# byte-level regular expressions, the lenient JSON reader, the struct codes
# and messages, the math domain rule and the hash names of this build.
import hashlib
import json
import math
import random
import re
import struct


def attempt(fn):
    try:
        print(repr(fn()))
    except Exception as e:
        print(type(e).__name__, e)


# A quantifier binds to the last byte of a multi-byte character.
attempt(lambda: re.search("é+", "aééb").group(0))
attempt(lambda: re.compile("(a)").split("bab"))
attempt(lambda: re.compile(")"))
attempt(lambda: re.compile("("))
print(re.match("(a)", "ab"))

for doc in ["[1 2]", '{"a":1,}', "[1,]", '"\\x"', "{1:2}", "[1}", '{"a" 1}', "[1]]", "1 x"]:
    attempt(lambda: json.loads(doc))
print(json.dumps(["é€"]), json.dumps({"k": (1, None)}, separators=(",", ":")))
attempt(lambda: json.dumps({(1, 2): 3}))

attempt(lambda: struct.pack("<?", True))
attempt(lambda: struct.pack("<c", b"x"))
attempt(lambda: struct.pack("<hh", 1))
attempt(lambda: struct.pack("<h", 1, 2))
attempt(lambda: struct.unpack("<h", b"abc"))
attempt(lambda: struct.unpack_from("<h", b"abc"))
attempt(lambda: struct.unpack_from("<h", b"ab", -2))
attempt(lambda: struct.unpack_from("<h", b"ab", -3))
attempt(lambda: struct.unpack_from("<i", b"ab"))
attempt(lambda: struct.pack_into("<i", bytearray(3), 0, 1))
attempt(lambda: struct.calcsize("<hi"))
attempt(lambda: struct.calcsize("hi"))
attempt(lambda: struct.pack("4s", b"ab"))

attempt(lambda: math.exp(1000))
attempt(lambda: math.log(5, 1))
attempt(lambda: random.getrandbits(33))
attempt(lambda: random.randrange(5, 5))
attempt(lambda: random.randrange(0, 10, -1))
attempt(lambda: random.randrange(0, 10, 0))
attempt(lambda: random.choice(""))
attempt(lambda: hashlib.new("md5"))
