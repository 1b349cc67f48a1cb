"""What the gifio tests share: giflib's reading of a file (gif_dump.c, built
once per session), Pillow's composited frames, and a small GIF writer for
files no outside writer makes (offset frames, frames wider than the canvas,
odd LZW code sizes). That writer sends literal codes only, with a clear code
ahead of every 126, so codes stay one byte wide and it needs no dictionary."""
import os
import pathlib
import struct
import subprocess
import tempfile

from PIL import GifImagePlugin, Image

HERE = pathlib.Path(__file__).resolve().parent
_dump = None


def gif_dump_tool():
    global _dump
    if _dump is None:
        out = pathlib.Path(tempfile.mkdtemp(prefix="gifdump")) / "gif_dump"
        subprocess.run(["gcc", "-m32", "-O1", "-o", str(out), str(HERE / "gif_dump.c"), "-lgif"], check=True)
        _dump = out
    return _dump


def giflib_read(path):
    """{'screen': (w, h, colours), 'palette': bytes, 'loop': n or -1, 'frames': [dict]}."""
    out = subprocess.run([str(gif_dump_tool()), str(path)], capture_output=True, text=True, check=True).stdout
    info = {"frames": []}
    for line in out.splitlines():
        kind, *rest = line.split(" ")
        if kind == "screen":
            info["screen"] = tuple(int(v) for v in rest)
        elif kind == "palette":
            info["palette"] = bytes.fromhex(rest[0]) if rest and rest[0] else b""
        elif kind == "loop":
            info["loop"] = int(rest[0])
        elif kind == "frame":
            left, top, w, h, interlace, delay, disposal, transparent = (int(v) for v in rest[:8])
            local = bytes.fromhex(rest[9]) if len(rest) > 9 and rest[9] != "-" else None
            info["frames"].append(dict(left=left, top=top, width=w, height=h, interlace=interlace, delay=delay,
                                       disposal=disposal, transparent=transparent,
                                       indexes=bytes.fromhex(rest[8]), palette=local))
    return info


def pillow_frames(path):
    """Each frame as Pillow composites it, RGBA rows, with its duration in ms and Pillow's loop count."""
    frames = []
    with Image.open(path) as im:
        for n in range(im.n_frames):
            im.seek(n)
            frames.append((list(im.convert("RGBA").getdata()), im.info.get("duration", 0)))
        return frames, im.info.get("loop")


def pillow_indexes(path):
    """Every frame's palette indexes and palette as Pillow reads them (no conversion to RGB)."""
    old = GifImagePlugin.LOADING_STRATEGY
    GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY
    try:
        with Image.open(path) as im:
            out = []
            for n in range(im.n_frames):
                im.seek(n)
                out.append((im.mode, bytes(im.getdata()), bytes(im.getpalette() or [])))
            return out
    finally:
        GifImagePlugin.LOADING_STRATEGY = old


def sub_blocks(data):
    out = b""
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\0"


def literal_codes(indexes):
    """Image data for indexes below 128 at LZW code size 7."""
    codes = b""
    for i in range(0, len(indexes), 126):
        codes += b"\x80" + bytes(indexes[i:i + 126])
    return sub_blocks(codes + b"\x81")


def tiny_gif(width, height, frames, palette=None, code_size=7, trailer=True):
    """frames: dicts with left, top, w, h, indexes and optionally delay (hundredths),
    transparent, palette (local, 128 entries of (r, g, b))."""
    palette = palette or [((i * 37) % 256, (i * 91) % 256, (i * 53) % 256) for i in range(128)]
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF6, 0, 0) + bytes(c for rgb in palette for c in rgb)
    for f in frames:
        transparent = f.get("transparent")
        out += b"\x21\xF9\x04" + bytes([0x04 | (transparent is not None)]) + struct.pack("<H", f.get("delay", 0))
        out += bytes([transparent or 0, 0])
        local = f.get("palette")
        flags = 0x86 if local else 0
        out += b"\x2C" + struct.pack("<HHHHB", f["left"], f["top"], f["w"], f["h"], flags)
        if local:
            out += bytes(c for rgb in local for c in rgb)
        out += bytes([code_size]) + literal_codes(f["indexes"])
    return out + (b"\x3B" if trailer else b"")


def magick_gif(frames_rgb, size, pre=(), post=()):
    """RGB frames (lists of (r, g, b) rows) made into one GIF by ImageMagick's convert."""
    with tempfile.TemporaryDirectory() as d:
        names = []
        for i, pixels in enumerate(frames_rgb):
            im = Image.new("RGB", size)
            im.putdata(pixels)
            names.append(os.path.join(d, f"f{i}.png"))
            im.save(names[-1])
        out = os.path.join(d, "out.gif")
        subprocess.run(["convert", *pre, *names, *post, out], check=True)
        return pathlib.Path(out).read_bytes()
