# hashlib: SHA-256 over 100 KB fed in 1 KB pieces, twice.
import hashlib

piece = bytes(range(256)) * 4
digests = []
for round_ in range(2):
    h = hashlib.new("sha256")
    for i in range(100):
        h.update(piece)
    h.update(bytes([round_]))
    digests.append(h.digest())
print(len(piece) * 100, digests[0][:4], digests[0] != digests[1])
