"""msgpack against python3-msgpack and aesio against python3-cryptography.

msgpack: random nested lists of scalars pack to exactly python3-msgpack's
bytes (single floats, the values exact in single precision), ints at every
width boundary and ExtType data of every length pick the same codes, every
proper prefix of a packed value is refused (the format is prefix-free), and
what python3-msgpack packs with its wider codes unpacks to the same values.

aesio: every key length in every mode, ECB one block at a time, and
messages split into random pieces across calls. CBC carries its
chaining value from call to call, so the pieces together equal one call.
CTR starts every call with a fresh keystream block while its counter runs
on; the expectation is built from cryptography's AES block function over
the counter blocks the calls use.
"""
import random
import struct

import msgpack
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from libcheck import run

EDGES = [0, 1, 127, 128, 255, 256, 2**15 - 1, 2**15, 2**16 - 1, 2**16, 2**31 - 1, 2**31, 2**32 - 1, 2**32,
         2**62, 2**63 - 1, 2**63, 2**64 - 1]
INTS = sorted({s * e + d for e in EDGES for s in (1, -1) for d in (-1, 0, 1) if -2**63 <= s * e + d < 2**64})


def scalar(rnd):
    k = rnd.randrange(6)
    if k == 0:
        return rnd.choice(INTS + [rnd.randrange(-2**63, 2**64), rnd.randrange(-2**31, 2**32)])
    if k == 1:
        return "".join(rnd.choice("ab é€😀\x00\n") for _ in range(rnd.choice([0, 1, 30, 31, 32, 33, 80])))
    if k == 2:
        return rnd.randbytes(rnd.choice([0, 1, 5, 255, 256]))
    if k == 3:
        return rnd.randrange(-2**20, 2**20) / 2 ** rnd.randrange(0, 30)
    if k == 4:
        return msgpack.ExtType(rnd.randrange(128), rnd.randbytes(rnd.choice([0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 40])))
    return rnd.choice([None, True, False])


def nested(rnd, depth=0):
    """A value small enough for the board's heap: long arrays only at the top."""
    if depth > 1 or rnd.random() < 0.3:
        return scalar(rnd)
    items = [nested(rnd, depth + 1) for _ in range(rnd.choice([0, 1, 3, 15, 16, 17] if depth == 0 else [0, 1, 2]))]
    if rnd.random() < 0.2:
        return {"k": items}
    return tuple(items) if rnd.random() < 0.3 else items


def packed_cases(rnd, n):
    return [nested(rnd) for _ in range(n)]


BOARD_PACK = """
import io, msgpack
def ext(v):
    if isinstance(v, list) and len(v) == 3 and v[0] == "__ext__":
        return msgpack.ExtType(v[1], v[2])
    if isinstance(v, list) and len(v) == 3 and v[0] == "__float__":
        return v[1] / (1 << v[2])
    if isinstance(v, (list, tuple)):
        return type(v)(ext(x) for x in v)
    if isinstance(v, dict):
        return {k: ext(x) for k, x in v.items()}
    return v
for v in VALUES:
    out = io.BytesIO()
    msgpack.pack(ext(v), out)
    print(out.getvalue().hex())
"""


def for_board(v):
    """v with each ExtType, and each float as k / 2**n, spelled as a list the board program turns back."""
    if isinstance(v, msgpack.ExtType):
        return ["__ext__", v.code, v.data]
    if isinstance(v, float):
        n = 0
        while v * 2 ** n != int(v * 2 ** n):
            n += 1
        return ["__float__", int(v * 2 ** n), n]
    if isinstance(v, (list, tuple)):
        return type(v)(for_board(x) for x in v)
    if isinstance(v, dict):
        return {k: for_board(x) for k, x in v.items()}
    return v


def test_packing_gives_python_msgpacks_bytes(tmp_path):
    rnd = random.Random(61)
    values = [[i] for i in INTS] + [msgpack.ExtType(3, bytes(n)) for n in list(range(0, 20)) + [255, 256]]
    values += packed_cases(rnd, 120)
    got = []
    for start in range(0, len(values), 8):  # the board's heap is small
        got += run(BOARD_PACK.replace("VALUES", repr([for_board(v) for v in values[start:start + 8]])), tmp_path)
    want = [msgpack.packb(v, use_single_float=True).hex() for v in values]
    assert [(v, g, w) for v, g, w in zip(values, got, want) if g != w] == []
    assert len(got) == len(want)


# Values as comparable text, on both sides: ext records as lists, floats by their single-precision bits.
SHOW = """def show(v):
    if isinstance(v, msgpack.ExtType):
        return ["ext", v.code, v.data]
    if isinstance(v, float):
        return ["f", struct.pack("<f", v).hex()]
    if isinstance(v, (list, tuple)):
        return [show(x) for x in v]
    if isinstance(v, dict):
        return {k: show(x) for k, x in v.items()}
    return v
"""


def test_unpacking_python_msgpacks_bytes_and_refusing_prefixes(tmp_path):
    rnd = random.Random(62)
    values = packed_cases(rnd, 60) + [2**64 - 1, -2**63, "x" * 300, b"y" * 300, list(range(20))]
    blobs = [msgpack.packb(v, use_single_float=rnd.random() < 0.5) for v in values]
    values.append([0.1, -1e300])
    blobs.append(msgpack.packb(values[-1]))
    prefixes = [b[:rnd.randrange(len(b))] for b in blobs for _ in range(3)]
    prog = """
import io, msgpack, struct
""" + SHOW + """for h in HEXES:
    try:
        v = msgpack.unpack(io.BytesIO(bytes.fromhex(h)))
        print(repr(show(v)))
    except Exception as e:
        print(type(e).__name__, e)
"""
    got = []
    hexes = [b.hex() for b in blobs] + [p.hex() for p in prefixes]
    for start in range(0, len(hexes), 10):
        got += run(prog.replace("HEXES", repr(hexes[start:start + 10])), tmp_path)
    assert len(got) == len(hexes)

    shared = {"msgpack": msgpack, "struct": struct}
    exec(SHOW, shared)
    show = shared["show"]
    for v, b, line in zip(values, blobs, got):
        if v == [0.1, -1e300]:  # doubles narrow to single precision, kept in a 30-bit float word
            bits = struct.unpack("<I", struct.pack("<f", 0.1))[0]
            held = struct.pack("<I", (bits & ~3) | ((bits >> 2) & 3)).hex()
            assert line == repr([["f", held], ["f", "000080ff"]]), line
        else:
            assert line == repr(show(msgpack.unpackb(b, strict_map_key=False))), v
    refused = got[len(blobs):]
    assert [(p, g) for p, g in zip(prefixes, refused)
            if not (g.startswith("EOFError") or g == "ValueError short read")] == []


def aes_block(key, block):
    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return e.update(block) + e.finalize()


def ctr_pieces(key, iv, pieces):
    counter = int.from_bytes(iv, "big")
    out = b""
    for p in pieces:
        stream = b""
        while len(stream) < len(p):
            stream += aes_block(key, (counter % 2**128).to_bytes(16, "big"))
            counter += 1
        out += bytes(a ^ b for a, b in zip(p, stream))
    return out


def test_aes_over_random_pieces(tmp_path):
    rnd = random.Random(63)
    cases = []
    for _ in range(60):
        key = rnd.randbytes(rnd.choice([16, 24, 32]))
        iv = rnd.choice([rnd.randbytes(16), bytes(15) + b"\xfe", b"\xff" * 16, bytes(16)])
        mode = rnd.choice([1, 2, 6])
        blocks = rnd.randrange(1, 9) if mode == 2 else 1
        msg = rnd.randbytes(16 * blocks if mode != 6 else rnd.randrange(1, 130))
        cuts = sorted({rnd.randrange(1, len(msg) // 16 + 1) * 16 if mode == 2 else rnd.randrange(1, len(msg) + 1)
                       for _ in range(rnd.randrange(0, 4) if mode != 1 else 0)} | {len(msg)})
        cases.append((key, iv, mode, msg, cuts))
    prog = f"""
import aesio
for key, iv, mode, msg, cuts in {cases!r}:
    out = []
    for direction in ("encrypt_into", "decrypt_into"):
        a = aesio.AES(key, mode, iv)
        at, whole = 0, bytearray()
        for c in cuts:
            piece = bytearray(c - at)
            getattr(a, direction)(msg[at:c], piece)
            whole += piece
            at = c
        out.append(bytes(whole).hex())
    print(*out)
"""
    got = run(prog, tmp_path)
    want = []
    for key, iv, mode, msg, cuts in cases:
        pieces = [msg[a:b] for a, b in zip([0] + cuts, cuts)]
        if mode == 1:
            enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor().update(msg)
            dec = Cipher(algorithms.AES(key), modes.ECB()).decryptor().update(msg)
        elif mode == 2:
            enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor().update(msg)
            dec = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor().update(msg)
        else:
            enc = dec = ctr_pieces(key, iv, pieces)
        want.append(f"{enc.hex()} {dec.hex()}")
    assert got == want
