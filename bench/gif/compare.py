#!/usr/bin/env python3
"""gifio's speed beside giflib's own command-line tool doing the same work.

- Playback: a 240x240 animation (Pillow-made, full frames, one palette)
  played by OnDiskGif into its 16-bit Bitmap, against `gif2rgb` decoding
  the same file to RGB (every frame, process start-up included).
- Writing: 240x240 RGB565 frames from a Bitmap written by GifWriter,
  against `gif2rgb -1 -s 240 240` encoding one 240x240 RGB frame per run.

Prints frames per second of each and the board / tool ratio (medians of a
few runs; the board's figures are timed inside the program). Never asserted.
Usage: bench/gif/compare.py [--runs N] [--frames N]
"""
import argparse
import io
import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(os.environ.get("TINDRAL_BUILD", os.path.join(HERE, "..", "..", "build")), "tindral-run")
SIZE = 240

PLAY = """
import gifio, time
g = gifio.OnDiskGif("anim.gif")
n = g.frame_count
g.next_frame()
t = time.monotonic_ns()
for _ in range(n):
    g.next_frame()
print(n * 1e9 / (time.monotonic_ns() - t))
"""

WRITE = """
import gifio, displayio, time
b = displayio.Bitmap(240, 240, 65536)
for y in range(0, 240, 3):
    for x in range(0, 240, 3):
        b[x, y] = (x * 97 + y * 31) & 0xFFFF
w = gifio.GifWriter("out.gif", 240, 240, displayio.Colorspace.RGB565, dither={dither})
t = time.monotonic_ns()
for _ in range({frames}):
    w.add_frame(b, 0.05)
w.deinit()
print({frames} * 1e9 / (time.monotonic_ns() - t))
"""


def animation(frames):
    ims = []
    for n in range(frames):
        im = Image.new("RGB", (SIZE, SIZE))
        im.putdata([((x * 2 + n * 9) % 256, (y + n * 5) % 256, ((x ^ y) + n * 13) % 256)
                    for y in range(SIZE) for x in range(SIZE)])
        ims.append(im)
    pal = ims[0].quantize(colors=256)
    ims = [im.quantize(palette=pal, dither=Image.Dither.NONE) for im in ims]
    out = io.BytesIO()
    ims[0].save(out, "GIF", save_all=True, append_images=ims[1:], duration=50, loop=0, optimize=False,
                interlace=False)
    return out.getvalue()


def board(source, cwd):
    """What the program printed last: its own frames per second."""
    with open(os.path.join(cwd, "prog.py"), "w") as f:
        f.write(source)
    p = subprocess.run([RUNNER, "prog.py"], cwd=cwd, capture_output=True, text=True, timeout=600)
    if p.returncode != 0:
        sys.exit(p.stdout + p.stderr)
    return float(p.stdout.split()[-1])


def tool_seconds(args, cwd, stdin=None):
    with open(os.path.join(cwd, stdin or os.devnull), "rb") as f:
        t = time.perf_counter()
        subprocess.run(args, cwd=cwd, check=True, stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - t


def report(name, ours, theirs):
    o, t = statistics.median(ours), statistics.median(theirs)
    spread = (max(ours) - min(ours)) / o if o else 0
    print(f"{name:28} board {o:8.1f} fps   gif2rgb {t:8.1f} fps   ratio {o / t:6.3f}   spread {spread:.0%}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--frames", type=int, default=12)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "anim.gif"), "wb") as f:
            f.write(animation(a.frames))
        with open(os.path.join(d, "frame.rgb"), "wb") as f:
            f.write(bytes((x * 97 + y * 31) & 0xFF for y in range(SIZE) for x in range(SIZE) for _ in range(3)))
        play = [board(PLAY, d) for _ in range(a.runs)]
        decode = [a.frames / tool_seconds(["gif2rgb", "-1", "-o", "out.rgb", "anim.gif"], d) for _ in range(a.runs)]
        report("OnDiskGif playback", play, decode)
        encode = [1 / tool_seconds(["gif2rgb", "-1", "-s", str(SIZE), str(SIZE)], d, "frame.rgb")
                  for _ in range(a.runs)]
        for dither in (False, True):
            write = [board(WRITE.format(frames=a.frames, dither=dither), d) for _ in range(a.runs)]
            report(f"GifWriter{' dithered' if dither else ''}", write, encode)


if __name__ == "__main__":
    main()
