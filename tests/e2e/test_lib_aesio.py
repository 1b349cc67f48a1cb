"""aesio against python3-cryptography: ECB, CBC and CTR with every key
length, messages split over several calls, and the module's refusals."""
import random

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from libcheck import run


def reference(key, mode, iv, data, decrypt=False):
    m = {1: lambda: modes.ECB(), 2: lambda: modes.CBC(iv), 6: lambda: modes.CTR(iv)}[mode]()
    c = Cipher(algorithms.AES(key), m)
    op = c.decryptor() if decrypt else c.encryptor()
    return op.update(data) + op.finalize()


def test_modes_and_key_lengths_agree_with_cryptography(tmp_path):
    rnd = random.Random(3)
    cases = []
    for key_len in (16, 24, 32):
        for mode, sizes in ((1, [16]), (2, [16, 48]), (6, [1, 16, 20, 47])):
            for size in sizes:
                key = rnd.randbytes(key_len)
                iv = rnd.randbytes(16)
                if mode == 6 and size == 20:
                    iv = iv[:12] + b"\xff\xff\xff\xff"  # the counter carries through its low bytes
                cases.append((key, mode, iv, rnd.randbytes(size)))
    prog = f"""
import aesio
for key, mode, iv, data in {cases!r}:
    out = bytearray(len(data))
    aesio.AES(key, mode, iv).encrypt_into(data, out)
    back = bytearray(len(data))
    aesio.AES(key, mode, iv).decrypt_into(out, back)
    print(out.hex(), bytes(back) == data)
"""
    want = [f"{reference(k, m, iv, d).hex()} True" for k, m, iv, d in cases]
    assert run(prog, tmp_path) == want


def test_fips_197_appendix_vectors(tmp_path):
    plain = bytes.fromhex("00112233445566778899aabbccddeeff")
    vectors = [
        ("000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"),
        ("000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"),
        ("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"),
    ]
    prog = f"""
import aesio
for key in {[k for k, _ in vectors]!r}:
    out = bytearray(16)
    aesio.AES(bytes.fromhex(key)).encrypt_into({plain!r}, out)
    print(out.hex())
"""
    assert run(prog, tmp_path) == [c for _, c in vectors]


def test_chaining_across_calls(tmp_path):
    key, iv = bytes(range(16)), bytes(range(100, 116))
    data = bytes(range(40))
    prog = f"""
import aesio
key, iv, data = {key!r}, {iv!r}, {data!r}
def crypt(aes, chunk, decrypt=False):
    out = bytearray(len(chunk))
    (aes.decrypt_into if decrypt else aes.encrypt_into)(chunk, out)
    return bytes(out)
cbc = aesio.AES(key, aesio.MODE_CBC, iv)
print((crypt(cbc, data[:16]) + crypt(cbc, data[16:32])).hex())
cbc.rekey(key, iv)
print(crypt(cbc, data[:32]).hex())
ctr = aesio.AES(key, aesio.MODE_CTR, iv)
print((crypt(ctr, data[:16]) + crypt(ctr, data[16:20])).hex())
ctr.rekey(key, iv)
print((crypt(ctr, data[:10]) + crypt(ctr, data[10:20])).hex())
ctr.mode = aesio.MODE_ECB
print(ctr.mode, crypt(ctr, data[:16]).hex())
buf = bytearray(data[:16])
ecb = aesio.AES(key)
ecb.encrypt_into(buf, buf)
ecb.decrypt_into(buf, buf)
print(bytes(buf) == data[:16], aesio.block_size, aesio.key_size, aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR)
"""
    ctr_ks = reference(key, 6, iv, bytes(48))
    ctr_split = bytes(a ^ b for a, b in zip(data[:10], ctr_ks[:10])) + \
        bytes(a ^ b for a, b in zip(data[10:20], ctr_ks[16:26]))
    assert run(prog, tmp_path) == [
        reference(key, 2, iv, data[:32]).hex(),
        reference(key, 2, iv, data[:32]).hex(),
        reference(key, 6, iv, data[:20]).hex(),
        ctr_split.hex(),
        "1 " + reference(key, 1, None, data[:16]).hex(),
        "True 16 (16, 24, 32) 1 2 6",
    ]


def test_refusals(tmp_path):
    prog = """
import aesio
key = bytes(16)
def attempt(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)
attempt(lambda: aesio.AES(bytes(15)))
attempt(lambda: aesio.AES(key, 3))
attempt(lambda: aesio.AES(key, aesio.MODE_CBC, bytes(8)))
attempt(lambda: aesio.AES(key, aesio.MODE_CBC, None, 5))
attempt(lambda: aesio.AES(key).encrypt_into(bytes(32), bytearray(32)))
attempt(lambda: aesio.AES(key).encrypt_into(bytes(32), bytearray(16)))
attempt(lambda: aesio.AES(key, aesio.MODE_CBC).decrypt_into(bytes(20), bytearray(20)))
attempt(lambda: aesio.AES(key, aesio.MODE_CTR).encrypt_into(bytes(0), bytearray(0)))
attempt(lambda: aesio.AES(key).encrypt_into(bytes(16), bytes(16)))
attempt(lambda: aesio.AES(key).rekey(bytes(33)))
a = aesio.AES(key)
attempt(lambda: setattr(a, "mode", 4))
print(a.mode)
"""
    assert run(prog, tmp_path) == [
        "ValueError Key must be 16, 24, or 32 bytes long",
        "NotImplementedError Requested AES mode is unsupported",
        "ValueError IV length must be 16",
        "no error",
        "ValueError ECB only operates on 16 bytes at a time",
        "ValueError Source and destination buffers must be the same length",
        "ValueError CBC blocks must be multiples of 16 bytes",
        "no error",
        "TypeError object with buffer protocol required",
        "ValueError Key must be 16, 24, or 32 bytes long",
        "NotImplementedError Requested AES mode is unsupported",
        "1",
    ]
