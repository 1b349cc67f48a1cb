# bench-args: --drive :memory:
# A 1 MB file written in 4 KB chunks through Python onto the drive, read back, then removed.
import os

NAME = "bench_drive.bin"
CHUNK = 4096
COUNT = 256
block = bytearray(CHUNK)
for i in range(CHUNK):
    block[i] = (i * 31 + 7) & 0xFF
with open(NAME, "wb") as f:
    for i in range(COUNT):
        block[0] = i
        f.write(block)
total = 0
with open(NAME, "rb") as f:
    buf = bytearray(CHUNK)
    while True:
        n = f.readinto(buf)
        if not n:
            break
        total += n + buf[0]
os.remove(NAME)
print(total)
