"""Arguments of the wrong kind, or far out of range, given to every library
module: each call ends in a Python exception and the board goes on to the
next; none crashes it or answers as if the call had worked."""
from libcheck import run

CALLS = """
re.compile(5); re.compile(None); re.compile(re.compile("a")); re.compile("a").search(None)
re.compile("a").split(5); re.compile("a").sub("b", None); re.compile("a").sub(None, "a")
re.compile("a").sub([1], "a"); re.compile("a").sub("b", bytearray(b"a")); re.match("a", "a").group("x")
re.match("a", "a").span(0.0); re.compile("a").search("a", "x"); re.match("a", "a").group(2**40)
re.sub("a", lambda m: 5, "a"); re.compile("(" * 500 + "a" + ")" * 500); re.compile("(?:" * 3000 + "a" + ")" * 3000)
json.dumps([1, 2], separators=(None, ":")); json.dumps([1], separators=(",",)); json.dumps({(1, 2): 3})
json.loads([1]); json.load(5); json.load(None); json.dump([1], 5); json.dump([1], "x"); json.dumps(b"x")
json.dumps(DEEP); json.loads("[" * 5000); json.loads("[" * 3000 + "]" * 3000 + "]")
struct.calcsize(5); struct.unpack("<h", 5); struct.pack_into("<h", bytearray(4), "0", 1)
struct.pack_into("<h", b"abcd", 0, 7); struct.pack("<3s", 5); struct.pack("<f", "x"); struct.pack("<q", 1.0)
struct.calcsize("<99999999999h"); struct.pack("<1000000000s", b"a"); struct.unpack_from("<h", b"abc", 2**40)
binascii.a2b_base64(None); binascii.hexlify(b"ab", 5); binascii.crc32(b"a", "x"); binascii.b2a_base64("x")
zlib.decompress(b"x", "a"); zlib.decompress(None); zlib.decompress(b"x", 2**40); zlib.decompress("abc")
hashlib.new(5); hashlib.new("sha1", 5); hashlib.new("md5"); hashlib.new("sha256").update(None)
msgpack.pack(1, "abc"); msgpack.unpack(5); msgpack.pack(msgpack.ExtType(1, 5), io.BytesIO())
msgpack.unpack(io.BytesIO(b"\\x81\\x90\\x02")); msgpack.unpack(io.BytesIO(b"\\x91" * 5000 + b"\\x00")); msgpack.pack(DEEP, io.BytesIO())
msgpack.unpack(io.BytesIO(b"\\xa2\\xff\\xfe")); msgpack.ExtType(128, b"")
math.sqrt("x"); math.floor(None); math.ldexp(1.0, 2**40); math.ceil(float("inf")); math.frexp("x")
time.localtime("x"); time.mktime(("a",) * 9); time.mktime((2**40, 1, 1, 0, 0, 0, 0, 0, 0))
time.mktime((2000, 1, -2**30, 0, 0, 0, 0, 0, 0)); time.localtime(-1); time.localtime(1e30); time.sleep("x")
time.struct_time(5); aesio.AES(b"k" * 15); aesio.AES(b"k" * 16, "x"); aesio.AES(b"k" * 16).encrypt_into(b"a" * 16, b"b" * 16)
aesio.AES(b"k" * 16, 2).encrypt_into(b"a" * 15, bytearray(15)); aesio.AES(b"k" * 16, 6, b"short")
random.getrandbits(33); random.randrange(5, 5); random.choice([]); random.randint(2, 1); random.seed("x")
rainbowio.colorwheel("x"); rainbowio.colorwheel(None)
"""


def test_wrong_kinds_raise_cleanly(tmp_path):
    calls = [c.strip() for line in CALLS.strip().splitlines() for c in line.split(";")]
    prog = f"""
import re, json, struct, binascii, zlib, hashlib, msgpack, io, math, time, aesio, random, rainbowio
DEEP = []
x = DEEP
for i in range(3000):
    x.append([])
    x = x[0]
for call in {calls!r}:
    try:
        eval(call)
        print("answered")
    except Exception as e:
        print(type(e).__name__)
"""
    got = run(prog, tmp_path)
    assert [(c, g) for c, g in zip(calls, got) if not g.endswith("Error")] == []
    assert len(got) == len(calls)
