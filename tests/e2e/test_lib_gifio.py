"""gifio against outside readers and writers.

GifWriter's files are read back by giflib (a small C reader over libgif) and
by Pillow: frame indexes, palette, delays and loop count; one small case is
compared byte for byte. OnDiskGif plays files that Pillow and ImageMagick
wrote (plain, interlaced, local palettes, transparency, optimised offset
frames) and each frame is compared with Pillow's composited frame (RGB565)
or with giflib's indexes (with a palette). Malformed files (truncated, zero
sizes, frames past or wider than the canvas, bad LZW code sizes, a canvas
too large for memory) give clear errors or clipped frames, never a crash.
"""
import io
import struct

import pytest
from PIL import Image

import drive_support
from gif_support import giflib_read, magick_gif, pillow_frames, pillow_indexes, tiny_gif
from libcheck import run

RB_BAYER = [0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21]
G_BAYER = [0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10]
SWAPPED = ("RGB565_SWAPPED", "BGR565_SWAPPED")


# ---- the writer's model: the palette and codes as the format defines them ----

def palette_of(space):
    out = []
    for i in range(128):
        if space == "L8":
            g = int((i * 255 + 63.5) / 127)
            out.append((g, g, g))
            continue
        top = int(((i >> 5) * 255 + 1.5) / 3)
        mid = int((((i >> 2) & 7) * 255 + 3.5) / 7)
        low = int(((i & 3) * 255 + 1.5) / 3)
        out.append((low, mid, top) if space.startswith("BGR") else (top, mid, low))
    return bytes(c for rgb in out for c in rgb)


def codes_of(space, data, width, height, dither):
    if space == "L8":
        return bytes(v >> 1 for v in data[:width * height])
    out = bytearray()
    for i in range(width * height):
        p = struct.unpack_from("<H", data, 2 * i)[0]
        if space in SWAPPED:
            p = (p >> 8) | (p & 0xFF) << 8
        if not dither:
            out.append((p >> 14) << 5 | ((p >> 8) & 7) << 2 | ((p >> 3) & 3))
            continue
        x, y = i % width, i // width
        a = max(0, ((p >> 8) & 0xF8) - RB_BAYER[(x & 3) * 4 + (y & 3)])
        b = max(0, ((p >> 3) & 0xFC) - G_BAYER[(x & 3) * 4 + ((y + 2) & 3)])
        c = max(0, ((p << 3) & 0xFF) - RB_BAYER[((x + 2) & 3) * 4 + (y & 3)])
        out.append(((a >> 1) & 0x60) | ((b >> 3) & 0x1C) | (c >> 6))
    return bytes(out)


def pixels(space, width, height, seed):
    n = width * height
    if space == "L8":
        return bytes((i * 29 + seed * 71 + (i * i) % 13) % 256 for i in range(n))
    values = [0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F] + [(i * 2654435761 + seed * 40503) >> 7 & 0xFFFF
                                                         for i in range(n)]
    return b"".join(struct.pack("<H", v) for v in values[seed % 3:][:n])


def write_program(path, space, width, height, frames, loop=True, dither=False, source="bytes"):
    """A program writing frames [(data, delay or None)] through GifWriter."""
    lines = ["import gifio, displayio, array",
             f"w = gifio.GifWriter({path!r}, {width}, {height}, displayio.Colorspace.{space}, "
             f"loop={loop}, dither={dither})"]
    for data, delay in frames:
        if source == "bitmap":
            lines += [f"b = displayio.Bitmap({width}, {height}, 65536)",
                      f"memoryview(b).cast('B')[:] = bytes.fromhex({data.hex()!r})"]
        elif source == "array":
            lines.append(f"b = array.array('H', bytes.fromhex({data.hex()!r}))")
        else:
            lines.append(f"b = bytearray.fromhex({data.hex()!r})")
        lines.append("w.add_frame(b)" if delay is None else f"w.add_frame(b, {delay!r})")
    lines += ["w.deinit()", "print('written')"]
    return "\n".join(lines) + "\n"


WRITER_CASES = [
    # space, width, height, dither, loop, delays, source
    ("RGB565", 16, 16, False, False, [0.1, 0], "bytes"),
    ("RGB565", 19, 7, True, True, [0.25, 655], "bytes"),
    ("RGB565_SWAPPED", 13, 11, False, True, [None], "array"),
    ("RGB565_SWAPPED", 13, 11, True, True, [1.5, 0.07], "bytes"),
    ("BGR565", 9, 15, False, True, [0.02], "bytes"),
    ("BGR565_SWAPPED", 9, 15, True, False, [0.5, 0.5, 0], "bytes"),
    ("L8", 17, 9, False, True, [0.3], "bytes"),
    ("L8", 17, 9, True, False, [0, 0.01], "bytes"),
    ("RGB565", 16, 8, True, True, [0.2], "bitmap"),
    ("L8", 1, 1, False, True, [0.1], "bytes"),
]


@pytest.mark.parametrize("space,width,height,dither,loop,delays,source", WRITER_CASES)
def test_writer_read_back_by_giflib_and_pillow(tmp_path, space, width, height, dither, loop, delays, source):
    frames = [(pixels(space, width, height, seed), delay) for seed, delay in enumerate(delays)]
    assert run(write_program("out.gif", space, width, height, frames, loop, dither, source), tmp_path) == ["written"]
    path = tmp_path / "out.gif"
    want_codes = [codes_of(space, data, width, height, dither) for data, _ in frames]
    want_delays = [int((0.1 if d is None else d) * 100) for _, d in frames]
    got = giflib_read(path)
    assert got["screen"] == (width, height, 128)
    assert got["palette"] == palette_of(space)
    assert got["loop"] == (0 if loop else -1)
    assert [f["indexes"] for f in got["frames"]] == want_codes
    assert [f["delay"] for f in got["frames"]] == want_delays
    assert [(f["left"], f["top"], f["width"], f["height"]) for f in got["frames"]] == [(0, 0, width, height)] * len(
        frames)
    assert all(f["disposal"] == (1 if f["delay"] else 0) and f["transparent"] == -1 for f in got["frames"])
    read = pillow_indexes(path)
    assert [(mode, data) for mode, data, _ in read] == [("P", c) for c in want_codes]
    assert all(pal[:384] == palette_of(space) for _, _, pal in read)
    composited, pillow_loop = pillow_frames(path)
    assert pillow_loop == (0 if loop else None)
    assert [d for _, d in composited] == [10 * d for d in want_delays]
    assert path.read_bytes()[-1] == 0x3B


def test_writer_exact_bytes_of_a_small_file(tmp_path):
    source = ("import gifio, displayio, io\n"
              "s = io.BytesIO()\n"
              "with gifio.GifWriter(s, 2, 2, displayio.Colorspace.L8) as w:\n"
              "    w.add_frame(bytes([0, 255, 128, 3]), 0.25)\n"
              "    w.add_frame(bytes([2, 4, 6, 8]), 0)\n"
              "print(s.getvalue().hex())\n")
    want = (b"GIF89a\x02\x00\x02\x00\xF6\x00\x00" + palette_of("L8") +
            b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00" +
            b"\x21\xF9\x04\x04\x19\x00\x00\x00" + b"\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x07" +
            b"\x05\x80\x00\x7F\x40\x01" + b"\x01\x81\x00" +
            b"\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x07" + b"\x05\x80\x01\x02\x03\x04" + b"\x01\x81\x00" + b"\x3B")
    assert run(source, tmp_path) == [want.hex()]


def test_writer_layout_and_worked_codes(tmp_path):
    """The 16x16 frame's three blocks, the palette's ends and the codes of pure colours."""
    source = ("import gifio, displayio, io\n"
              "def gif(space, data, **kw):\n"
              "    s = io.BytesIO()\n"
              "    w = gifio.GifWriter(s, len(data) // (1 if space is displayio.Colorspace.L8 else 2), 1, space, "
              "loop=False, **kw)\n"
              "    w.add_frame(data, 0)\n"
              "    w.deinit()\n"
              "    return s.getvalue()\n"
              "C = displayio.Colorspace\n"
              "s = io.BytesIO()\n"
              "w = gifio.GifWriter(s, 16, 16, C.RGB565, loop=False)\n"
              "print(len(s.getvalue()))\n"
              "w.add_frame(bytes(512), 0)\n"
              "f = s.getvalue()[397:]\n"
              "print(f[:11].hex(), f[11], f[11 + 128], f[11 + 256], f[11 + 256 + 6:].hex())\n"
              "for sp in (C.RGB565, C.RGB565_SWAPPED, C.BGR565, C.BGR565_SWAPPED, C.L8):\n"
              "    g = gif(sp, bytes(2))\n"
              "    print(g[13:16].hex(), g[13 + 381:13 + 384].hex())\n"
              "print(gif(C.L8, bytes([255, 0]))[-6:-4].hex())\n"
              "print(gif(C.RGB565, b'\\xff\\xff\\x00\\xf8')[-6:-4].hex())\n"
              "g = gif(C.BGR565, b'\\x00\\xf8')\n"
              "print(g[-5], g[13 + 3 * g[-5]:16 + 3 * g[-5]].hex())\n"
              "print(gif(C.RGB565, bytes(2 * 130), dither=True)[-138:-4].hex())\n")
    out = run(source, tmp_path)
    assert out[0] == "397"
    head, b1, b2, b3, tail = out[1].split(" ")
    assert (head, int(b1), int(b2), int(b3), tail) == ("2c000000001000100000" + "07", 127, 127, 5, "018100")
    assert out[2:7] == ["000000 ffffff"] * 5
    assert out[7:9] == ["7f00", "7f60"]
    assert out[9] == "96 0000ff"
    # Black stays black under the dither, across the block boundary.
    assert out[10] == ("7f80" + "00" * 126 + "0580" + "00" * 4)


ERRORS = """\
import gifio, displayio, io
C = displayio.Colorspace
def attempt(name, f, *args, **kw):
    try:
        f(*args, **kw)
        print(name, "ok")
    except Exception as e:
        print(name, type(e).__name__, e)
s = io.BytesIO()
w = gifio.GifWriter(s, 4, 2, C.RGB565)
n = len(s.getvalue())
attempt("short", w.add_frame, bytes(15))
print("unchanged", len(s.getvalue()) == n)
attempt("no buffer", w.add_frame, 3)
attempt("negative delay", w.add_frame, bytes(16), -0.1)
attempt("655", w.add_frame, bytes(16), 655)
attempt("655.01", w.add_frame, bytes(16), 655.01)
attempt("nan", w.add_frame, bytes(16), float("nan"))
w.deinit()
attempt("after deinit", w.add_frame, bytes(16))
attempt("deinit again", w.deinit)
print("open after deinit", s.getvalue()[-1] == 0x3B, s.read(0))
attempt("L1", gifio.GifWriter, io.BytesIO(), 2, 2, C.L1)
attempt("RGB888", gifio.GifWriter, io.BytesIO(), 2, 2, C.RGB888)
attempt("not a colorspace", gifio.GifWriter, io.BytesIO(), 2, 2, 1)
attempt("text file", gifio.GifWriter, open("t.txt", "w"), 2, 2, C.L8)
attempt("too big", gifio.GifWriter, io.BytesIO(), 65535, 65535, C.L8)
# 2**25 blocks of 128 bytes: exactly 2**32, which a 32-bit size would wrap to a header-sized buffer.
attempt("wraps in 32 bits", gifio.GifWriter, io.BytesIO(), 65068, 64976, C.L8)
attempt("past 16 bits", gifio.GifWriter, io.BytesIO(), 65536, 1, C.L8)
attempt("negative", gifio.GifWriter, io.BytesIO(), -1, 1, C.L8)
attempt("zero", gifio.GifWriter(io.BytesIO(), 0, 5, C.L8).add_frame, b"")
attempt("read-only file", gifio.GifWriter, open("t.txt", "rb"), 2, 2, C.L8)
f = open("sticky.gif", "wb")
w = gifio.GifWriter(f, 2, 1, C.L8)
f.close()
attempt("closed file", w.add_frame, bytes(2))
attempt("still failing", w.add_frame, bytes(2))
attempt("close", w.deinit)
attempt("closed", w.add_frame, bytes(2))
"""


def test_writer_refusals_and_stream_errors(tmp_path):
    out = run(ERRORS, tmp_path)
    assert out[:2] == ["short IndexError memoryview index out of range", "unchanged True"]
    assert out[2].startswith("no buffer TypeError")
    assert out[3:7] == ["negative delay ValueError delay must be >= 0", "655 ok",
                        "655.01 ValueError delay must be <= 655", "nan ValueError delay must be <= 655"]
    assert "deinit" in out[7] and out[7].startswith("after deinit ValueError")
    assert out[8:10] == ["deinit again ok", "open after deinit True b''"]
    assert out[10:12] == ["L1 TypeError unsupported colorspace for GifWriter",
                          "RGB888 TypeError unsupported colorspace for GifWriter"]
    assert out[12].startswith("not a colorspace TypeError")
    assert out[13] == "text file TypeError file must be a file opened in byte mode"
    assert out[14].startswith("too big MemoryError")
    assert out.pop(15).startswith("wraps in 32 bits MemoryError")
    assert out[15:17] == ["past 16 bits ValueError width must be 0-65535", "negative ValueError width must be 0-65535"]
    assert out[17] == "zero ok"
    assert out[18].startswith("read-only file OSError")
    assert [line.split(" ")[-1] for line in out[19:22]] == [out[19].split(" ")[-1]] * 3
    assert all(" OSError " in line for line in out[19:22])
    assert "deinit" in out[22]


def test_writer_to_a_path_on_the_drive(tmp_path):
    """A path is opened on the FAT drive and closed by the writer; mtools reads the file back."""
    state = tmp_path / "state"
    data = pixels("RGB565", 6, 5, 1)
    code = write_program("/rec.gif", "RGB565", 6, 5, [(data, 0.5)])
    assert drive_support.run_ok(state, code, tmp_path).splitlines() == ["written"]
    copy = tmp_path / "rec.gif"
    drive_support.tool("mcopy", "-i", drive_support.flash_arg(state), "::rec.gif", str(copy))
    got = giflib_read(copy)
    assert [f["indexes"] for f in got["frames"]] == [codes_of("RGB565", data, 6, 5, False)]
    assert [f["delay"] for f in got["frames"]] == [50]


# ---- the player ----

W, H = 24, 18


def rgb_frame(seed, w=W, h=H):
    return [((x * 40 + seed * 70) % 256, (y * 50 + seed * 30) % 256, ((x + y) * 20 + seed * 90) % 256)
            for y in range(h) for x in range(w)]


def pillow_gif(**save):
    frames = []
    for seed in range(3):
        im = Image.new("RGB", (W, H))
        im.putdata(rgb_frame(seed))
        frames.append(im)
    mode = save.pop("_mode", "global")
    if mode == "global":
        pal = frames[0].quantize(colors=64)
        frames = [f.quantize(palette=pal, dither=Image.Dither.NONE) for f in frames]
    else:
        frames = [f.quantize(colors=32 + 16 * i, dither=Image.Dither.NONE) for i, f in enumerate(frames)]
    if "transparency" in save:
        for f in frames[1:]:
            f.paste(save["transparency"], (4, 3, 15, 12))
    out = io.BytesIO()
    frames[0].save(out, "GIF", save_all=True, append_images=frames[1:], optimize=False, disposal=1, **save)
    return out.getvalue()


PLAYER_FILES = {
    "pillow-plain": lambda: pillow_gif(duration=[100, 200, 300], loop=0, interlace=False),
    "pillow-one-delay": lambda: pillow_gif(duration=150),
    "pillow-local-palettes": lambda: pillow_gif(duration=[40, 50, 60], _mode="local", interlace=False),
    "pillow-transparency": lambda: pillow_gif(duration=100, transparency=0, interlace=False),
    "magick-optimized": lambda: magick_gif([rgb_frame(0), rgb_frame(0)[:200] + rgb_frame(2)[200:], rgb_frame(1)],
                                           (W, H), pre=["-delay", "20", "-dispose", "None"],
                                           post=["-layers", "Optimize"]),
    "magick-interlaced": lambda: magick_gif([rgb_frame(0), rgb_frame(1)], (W, H), pre=["-delay", "7"],
                                            post=["-interlace", "GIF"]),
    "magick-shared-map": lambda: magick_gif([rgb_frame(0), rgb_frame(3)], (W, H), pre=["-delay", "10"],
                                                post=["-colors", "40", "+map"]),
}

PLAY = """\
import gifio, binascii
g = gifio.OnDiskGif({name!r}, use_palette={use_palette})
print(g.width, g.height, g.frame_count, g.duration, g.min_delay, g.max_delay, g.bitmap.bits_per_value,
      g.palette is None)
for n in range(g.frame_count):
    d = g.next_frame()
    line = [str(d), binascii.hexlify(memoryview(g.bitmap)).decode()]
    if g.palette is not None:
        line.append("".join("%06x%d" % (g.palette[i], g.palette.is_transparent(i)) for i in range(256)))
    print(" ".join(line))
"""


def rows_of(hexdata, w, h, bits):
    raw = bytes.fromhex(hexdata)
    stride = (w * bits + 31) // 32 * 4
    step = bits // 8
    return [[int.from_bytes(raw[y * stride + x * step:y * stride + (x + 1) * step], "little") for x in range(w)]
            for y in range(h)]


def rgb565_be(r, g, b):
    v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
    return (v >> 8) | (v & 0xFF) << 8


@pytest.mark.parametrize("name", sorted(PLAYER_FILES))
def test_player_matches_pillow(tmp_path, name):
    data = PLAYER_FILES[name]()
    path = tmp_path / "anim.gif"
    path.write_bytes(data)
    frames, _ = pillow_frames(path)
    delays = [d for _, d in frames]
    out = run(PLAY.format(name="anim.gif", use_palette=False), tmp_path)
    w, h, count, duration, dmin, dmax, bits, no_palette = out[0].split(" ")
    assert (int(w), int(h), int(count), int(bits), no_palette) == (W, H, len(frames), 16, "True")
    assert (float(duration), float(dmin), float(dmax)) == pytest.approx(
        (sum(delays) / 1000, min(delays) / 1000, max(delays) / 1000))
    for n, line in enumerate(out[1:]):
        delay, hexdata = line.split(" ")
        assert float(delay) == pytest.approx(delays[n] / 1000)
        want = [[rgb565_be(*p[:3]) if p[3] else 0 for p in frames[n][0][y * W:(y + 1) * W]] for y in range(H)]
        assert rows_of(hexdata, W, H, 16) == want, (name, n)


@pytest.mark.parametrize("name", sorted(PLAYER_FILES))
def test_player_with_palette_matches_giflib(tmp_path, name):
    path = tmp_path / "anim.gif"
    path.write_bytes(PLAYER_FILES[name]())
    info = giflib_read(path)
    out = run(PLAY.format(name="anim.gif", use_palette=True), tmp_path)
    assert out[0].split(" ")[-2:] == ["8", "False"]
    canvas = [[0] * W for _ in range(H)]
    for f, line in zip(info["frames"], out[1:]):
        _, hexdata, pal = line.split(" ")
        for y in range(f["height"]):
            for x in range(f["width"]):
                if f["top"] + y < H and f["left"] + x < W:
                    canvas[f["top"] + y][f["left"] + x] = f["indexes"][y * f["width"] + x]
        assert rows_of(hexdata, W, H, 8) == canvas
        table = f["palette"] or info["palette"]
        entries = [(int(pal[7 * i:7 * i + 6], 16), pal[7 * i + 6]) for i in range(256)]
        want = [(int.from_bytes(table[3 * i:3 * i + 3], "big") if 3 * i < len(table) else 0,
                 "1" if i == f["transparent"] else "0") for i in range(256)]
        assert entries == want
    assert len(out) == 1 + len(info["frames"])


def test_player_transparent_and_offset_frames_keep_what_was_there(tmp_path):
    """A smaller frame placed at (3, 2) changes only its rectangle, and its transparent
    pixels (RGB565) keep the first frame's; the file given as an open binary file."""
    base = [(i * 5) % 100 for i in range(8 * 6)]
    small = [7, 0, 9, 0, 11, 12]  # index 0 is transparent
    data = tiny_gif(8, 6, [dict(left=0, top=0, w=8, h=6, indexes=base, delay=50),
                           dict(left=3, top=2, w=3, h=2, indexes=small, delay=100, transparent=0)])
    (tmp_path / "t.gif").write_bytes(data)
    source = PLAY.format(name="t.gif", use_palette=False).replace("gifio.OnDiskGif('t.gif'",
                                                                  "gifio.OnDiskGif(open('t.gif', 'rb')")
    out = run(source, tmp_path)
    assert out[0].split(" ")[2:6] == ["2", "1.5", "0.5", "1.0"]
    pal = [((i * 37) % 256, (i * 91) % 256, (i * 53) % 256) for i in range(128)]
    first = [[rgb565_be(*pal[base[y * 8 + x]]) for x in range(8)] for y in range(6)]
    second = [row[:] for row in first]
    for y in range(2):
        for x in range(3):
            if small[y * 3 + x]:
                second[2 + y][3 + x] = rgb565_be(*pal[small[y * 3 + x]])
    assert [rows_of(line.split(" ")[1], 8, 6, 16) for line in out[1:]] == [first, second]
    frames, _ = pillow_frames(tmp_path / "t.gif")
    assert [[rgb565_be(*p[:3]) for p in frames[1][0][y * 8:(y + 1) * 8]] for y in range(6)] == second


MALFORMED_PLAY = """\
import gifio, binascii
for name in {names!r}:
    try:
        g = gifio.OnDiskGif(name, use_palette={use_palette})
    except Exception as e:
        print(name, type(e).__name__, e)
        continue
    out = [name, str(g.width), str(g.height), str(g.frame_count)]
    for n in range(3):
        out.append(str(g.next_frame()))
    out.append(binascii.hexlify(memoryview(g.bitmap)).decode())
    print(" ".join(out))
    g.deinit()
print("survived", sum(range(1000)))
"""


def wide_frame_gif():
    """A frame five times as wide as the canvas, starting at its left edge."""
    indexes = [(x * 3 + y * 11) % 128 for y in range(4) for x in range(40)]
    return tiny_gif(8, 4, [dict(left=0, top=0, w=40, h=4, indexes=indexes)]), indexes


def test_malformed_files(tmp_path):
    good = tiny_gif(8, 4, [dict(left=0, top=0, w=8, h=4, indexes=list(range(32)), delay=10)])
    cases = {
        "not-gif": b"PNG" + good[3:],
        "empty": b"",
        "header-cut": good[:10],
        "palette-cut": good[:13 + 100],
        "frame-cut": good[:-20],
        "no-trailer": good[:-1],
        "no-frames": good[:13 + 384] + b"\x3B",
        "zero-canvas": tiny_gif(0, 0, [dict(left=0, top=0, w=2, h=2, indexes=[1, 2, 3, 4])]),
        "zero-frame": tiny_gif(8, 4, [dict(left=0, top=0, w=0, h=3, indexes=[])]),
        "frame-past-canvas": tiny_gif(8, 4, [dict(left=9, top=1, w=2, h=2, indexes=[5, 6, 7, 8]),
                                             dict(left=1, top=7, w=2, h=2, indexes=[5, 6, 7, 8])]),
        "lzw-size-0": tiny_gif(8, 4, [dict(left=0, top=0, w=8, h=4, indexes=list(range(32)))], code_size=0),
        "lzw-size-12": tiny_gif(8, 4, [dict(left=0, top=0, w=8, h=4, indexes=list(range(32)))], code_size=12),
        "lzw-size-255": tiny_gif(8, 4, [dict(left=0, top=0, w=8, h=4, indexes=list(range(32)))], code_size=255),
        "huge-canvas": tiny_gif(65535, 65535, [dict(left=0, top=0, w=1, h=1, indexes=[1])]),
    }
    for name, data in cases.items():
        (tmp_path / name).write_bytes(data)
    for use_palette in (False, True):
        out = run(MALFORMED_PLAY.format(names=list(cases), use_palette=use_palette), tmp_path)
        got = {line.split(" ")[0]: line.split(" ")[1:] for line in out}
        for name in ("not-gif", "empty", "header-cut", "palette-cut"):
            assert got[name] == ["ValueError", "Invalid", "file"], name
        assert got["huge-canvas"][0] == "MemoryError"
        assert got["no-frames"][:6] == ["8", "4", "0", "0.0", "0.0", "0.0"]
        assert got["zero-canvas"][:3] == ["0", "0", "1"]
        assert got["zero-frame"][2] == "1"
        assert int(got["frame-past-canvas"][2]) == 2 and set(got["frame-past-canvas"][-1]) == {"0"}
        bits = 8 if use_palette else 16
        pal = [((i * 37) % 256, (i * 91) % 256, (i * 53) % 256) for i in range(128)]
        want = [[i if use_palette else rgb565_be(*pal[i]) for i in range(y * 8, y * 8 + 8)] for y in range(4)]
        for name in ("no-trailer", ):
            assert rows_of(got[name][-1], 8, 4, bits) == want, name
        assert got["frame-cut"][2] == "1"
        assert out[-1] == "survived 499500"


def test_frame_wider_than_the_canvas_is_clipped(tmp_path):
    data, indexes = wide_frame_gif()
    (tmp_path / "wide.gif").write_bytes(data)
    source = ("import gifio, binascii\n"
              "keep = [bytearray(range(64)) for _ in range(20)]\n"
              "for use_palette in (False, True):\n"
              "    g = gifio.OnDiskGif('wide.gif', use_palette=use_palette)\n"
              "    after = [bytearray(range(64)) for _ in range(20)]\n"
              "    g.next_frame()\n"
              "    print(binascii.hexlify(memoryview(g.bitmap)).decode(),\n"
              "          all(b == bytearray(range(64)) for b in keep + after))\n")
    out = run(source, tmp_path)
    pal = [((i * 37) % 256, (i * 91) % 256, (i * 53) % 256) for i in range(128)]
    clipped = [indexes[y * 40:y * 40 + 8] for y in range(4)]
    rgb, pal_line = out
    assert rgb.split(" ")[1] == "True" and pal_line.split(" ")[1] == "True"
    assert rows_of(rgb.split(" ")[0], 8, 4, 16) == [[rgb565_be(*pal[i]) for i in row] for row in clipped]
    assert rows_of(pal_line.split(" ")[0], 8, 4, 8) == clipped


API = """\
import gifio
def attempt(name, f, *args, **kw):
    try:
        r = f(*args, **kw)
        print(name, "ok", r)
    except Exception as e:
        print(name, type(e).__name__, e)
with gifio.OnDiskGif("a.gif") as g:
    b = g.bitmap
    print(g.next_frame(), g.next_frame(), g.next_frame())
attempt("width", lambda: g.width)
attempt("next_frame", g.next_frame)
attempt("bitmap read", lambda: b[0, 0])
attempt("deinit again", g.deinit)
attempt("text", gifio.OnDiskGif, open("a.gif", "r"))
attempt("not a file", gifio.OnDiskGif, 3)
attempt("missing", gifio.OnDiskGif, "missing.gif")
"""


def test_player_lifecycle_and_refusals(tmp_path):
    (tmp_path / "a.gif").write_bytes(tiny_gif(4, 2, [dict(left=0, top=0, w=4, h=2, indexes=[1] * 8, delay=150),
                                                     dict(left=0, top=0, w=4, h=2, indexes=[2] * 8, delay=20)]))
    out = run(API, tmp_path)
    assert out[0] == "1.5 0.2 1.5"  # after the last frame the first comes again
    assert out[1].startswith("width ValueError") and "deinit" in out[1]
    assert out[2].startswith("next_frame ValueError") and "deinit" in out[2]
    assert out[3].startswith("bitmap read ValueError")
    assert out[4] == "deinit again ok None"
    assert out[5] == "text TypeError file must be a file opened in byte mode"
    assert out[6] == "not a file TypeError file must be a file opened in byte mode"
    assert out[7].startswith("missing OSError")


def test_player_on_the_drive(tmp_path):
    """A GIF put on the FAT drive, played by path and as a file opened there."""
    state = tmp_path / "state"
    drive_support.run_ok(state, "print('formatted')\n", tmp_path)
    data = PLAYER_FILES["magick-interlaced"]()
    src = tmp_path / "anim.gif"
    src.write_bytes(data)
    drive_support.tool("mcopy", "-i", drive_support.flash_arg(state), str(src), "::anim.gif")
    frames, _ = pillow_frames(src)
    for opener in ("'/anim.gif'", "open('/anim.gif', 'rb')"):
        code = PLAY.format(name="X", use_palette=False).replace("'X'", opener)
        out = drive_support.run_ok(state, code, tmp_path).splitlines()
        for n, line in enumerate(out[1:]):
            want = [[rgb565_be(*p[:3]) for p in frames[n][0][y * W:(y + 1) * W]] for y in range(H)]
            assert rows_of(line.split(" ")[1], W, H, 16) == want
        assert len(out) == 1 + len(frames)
