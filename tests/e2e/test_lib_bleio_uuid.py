"""_bleio.UUID's byte orders against CPython's uuid module: for random UUIDs
in each text case, the 16 bytes, uuid16, the printed form, hashing and
packing must say what CPython's reading of the same text says, and a
16-byte buffer must read back as the text CPython gives for it."""
import random
import uuid

from libcheck import run


def test_uuid_byte_orders_match_cpython(tmp_path):
    rng = random.Random(25)
    texts = [str(uuid.UUID(int=rng.getrandbits(128))) for _ in range(40)]
    texts += ["B7D10000-9E37-52A1-C40B-68D2F1A07C35", "00000000-0000-0000-0000-000000000000",
              "ffffffff-ffff-ffff-ffff-ffffffffffff"]
    texts = [t.upper() if i % 2 else t for i, t in enumerate(texts)]
    buffers = [bytes(rng.getrandbits(8) for _ in range(16)) for _ in range(20)]
    program = "\n".join([
        "from _bleio import UUID",
        "for t in %r:" % texts,
        "    u = UUID(t)",
        "    b = bytearray(18)",
        "    u.pack_into(b, offset=2)",
        "    print(u.uuid128.hex(), hex(u.uuid16), u, hash(u), b[2:].hex())",
        "for b in %r:" % buffers,
        "    print(UUID(b))",
    ])
    expected = []
    for t in texts:
        little = uuid.UUID(t).bytes[::-1]
        uuid16 = int.from_bytes(little[12:14], "little")
        halves = sum(int.from_bytes(little[i:i + 2], "little") for i in range(0, 16, 2))
        expected.append("%s %s UUID('%s') %d %s" % (little.hex(), hex(uuid16), uuid.UUID(t), halves, little.hex()))
    expected += ["UUID('%s')" % uuid.UUID(bytes=b[::-1]) for b in buffers]
    assert run(program, tmp_path) == expected
