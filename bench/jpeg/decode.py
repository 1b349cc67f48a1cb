#!/usr/bin/env python3
"""JPEG decode time of a 320 x 240 photo-like picture at each scale, on the
board (jpegio into a 16-bit Bitmap) against libjpeg-turbo's own djpeg on
the same file.

At 1/1 the board decodes into an 8-bit Bitmap (each value's low byte): a
16-bit one the picture's size does not fit the board's heap; the copy costs
the same. The board's figure is timed inside the program (a decode from a bytes
buffer, the median of several), so start-up is left out. djpeg's is the
fastest of many whole runs writing to /dev/null, less the fastest run of an
8 x 8 file of the same kind (its start-up and headers); a decode this short
is within the noise of a process start on a busy machine, so the same
decode by libjpeg-turbo inside this process (Pillow) is printed beside it. The picture is made here
(smooth gradients, edges and noise, as a photo has) and coded by cjpeg at
quality 85, 4:2:0. Usage: bench/jpeg/decode.py [--runs N]
"""
import argparse
import io
import os
import random
import subprocess
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "..", "build", "tindral-run")

PROGRAM = """
import displayio, jpegio, time
data = open("photo.jpg", "rb").read()
d = jpegio.JpegDecoder()
for scale in range(4):
    w, h = d.open(data)
    # The whole picture at 16 bits (150 KB) does not fit the board's heap: scale 1/1 goes to 8 bits.
    b = displayio.Bitmap(-(-w >> scale), -(-h >> scale), 256 if scale == 0 else 65536)
    times = []
    for _ in range({runs}):
        d.open(data)
        t = time.monotonic_ns()
        d.decode(b, scale=scale)
        times.append(time.monotonic_ns() - t)
    times.sort()
    print(scale, times[len(times) // 2])
"""


def photo(w, h):
    rnd = random.Random(7)
    im = Image.new("RGB", (w, h))
    px = []
    for y in range(h):
        for x in range(w):
            edge = 60 if (x - 160) ** 2 + (y - 120) ** 2 < 70 ** 2 else 0
            n = rnd.randint(-12, 12)
            px.append((min(255, max(0, x * 200 // w + edge + n)), min(255, max(0, y * 220 // h + n)),
                       min(255, max(0, 120 + edge - n))))
    im.putdata(px)
    return im


def cjpeg(im, path):
    src = path + ".ppm"
    im.save(src)
    with open(path, "wb") as f:
        subprocess.run(["cjpeg", "-quality", "85", src], stdout=f, check=True)


def djpeg_ns(path, scale, runs):
    """The fastest of many whole runs: start-up noise only ever adds."""
    times = []
    for _ in range(runs):
        t = time.perf_counter_ns()
        subprocess.run(["djpeg", "-scale", f"1/{1 << scale}", "-rgb", "-outfile", "/dev/null", path], check=True)
        times.append(time.perf_counter_ns() - t)
    return min(times)


def pillow_ns(path, scale, runs):
    """The same decode by libjpeg-turbo in this process (Pillow's draft mode scales in the DCT)."""
    with open(path, "rb") as f:
        data = f.read()
    times = []
    for _ in range(runs):
        t = time.perf_counter_ns()
        with Image.open(io.BytesIO(data)) as im:
            im.draft("RGB", (-(-im.width >> scale), -(-im.height >> scale)))
            im.load()
        times.append(time.perf_counter_ns() - t)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=15)
    runs = ap.parse_args().runs
    with tempfile.TemporaryDirectory() as d:
        big, small = os.path.join(d, "photo.jpg"), os.path.join(d, "small.jpg")
        cjpeg(photo(320, 240), big)
        cjpeg(photo(8, 8), small)
        prog = os.path.join(d, "bench.py")
        with open(prog, "w") as f:
            f.write(PROGRAM.format(runs=runs))
        out = subprocess.run([RUNNER, "bench.py"], cwd=d, capture_output=True, text=True, check=True).stdout
        board = {int(s): int(t) for s, t in (line.split() for line in out.split("\n") if line.strip())}
        print(f"{'scale':>6} {'board ms':>9} {'djpeg ms':>9} {'ratio':>7} {'libjpeg ms':>11} {'ratio':>7}")
        for scale in range(4):
            tool = max(djpeg_ns(big, scale, 10 * runs) - djpeg_ns(small, scale, 10 * runs), 1)
            lib = pillow_ns(big, scale, 10 * runs)
            t = board[scale]
            print(f"{'1/' + str(1 << scale):>6} {t / 1e6:9.3f} {tool / 1e6:9.3f} {t / tool:7.2f} {lib / 1e6:11.3f}"
                  f" {t / lib:7.2f}")


if __name__ == "__main__":
    main()
