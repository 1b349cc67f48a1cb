"""OnDiskBitmap drawn through a TileGrid (tindral-run --png) against Pillow's
own reading of the same BMP file, widened from RGB565 the way the viewer
does. The files come from two outside writers, Pillow and ImageMagick
(1, 4 and 8 bits with colours-used n, 16 bits with 5-6-5 and 5-5-5 masks,
24 and 32 bits, Windows and core headers); what neither writes (top-down
rows, colours-used 0 below 8 bits, 4-byte headers of other versions) comes
from a small writer here and is still decoded by Pillow. Malformed headers
raise the invalid-file errors and never crash the board."""
import io
import os
import struct
import subprocess
import sys
import tempfile

import pytest
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import tindral_scene  # noqa: E402
from test_lib_displayio_scene import panel_rgb  # noqa: E402

W, H = 13, 7  # odd sizes exercise row padding


def value(x, y, bits):
    return (x * 7 + y * 5 + x * y) % (1 << min(bits, 8))


def rgb(x, y):
    return ((x * 37 + y * 11) % 256, (x * 19 + y * 53) % 256, (x * 71 + y * 29) % 256)


def palette(n):
    return [((i * 83) % 256, (i * 151) % 256, (i * 47 + 9) % 256) for i in range(n)]


def bmp(bits, top_down=False, colors_used=0, header=40, masks=None, width=W, height=H):
    """A BMP file of the test pattern (indexed below 16 bits, else rgb())."""
    n = colors_used or (1 << bits if bits <= 8 else 0)
    stride = (bits * width + 31) // 32 * 4
    rows = []
    for y in range(height):
        row = bytearray()
        if bits <= 8:
            acc, nbits = 0, 0
            for x in range(width):
                acc, nbits = acc << bits | value(x, y, bits) % n, nbits + bits
                if nbits == 8:
                    row.append(acc)
                    acc, nbits = 0, 0
            if nbits:
                row.append(acc << (8 - nbits))
        else:
            for x in range(width):
                r, g, b = rgb(x, y)
                if bits == 16:
                    rm, gm, bm = masks
                    v = 0
                    for c, m in ((r, rm), (g, gm), (b, bm)):
                        width_m = bin(m).count("1")
                        shift = (m & -m).bit_length() - 1
                        v |= (c >> (8 - width_m)) << shift
                    row += struct.pack("<H", v)
                else:
                    row += bytes((b, g, r)) + (b"\0" if bits == 32 else b"")
        rows.append(bytes(row) + b"\0" * (stride - len(row)))
    if not top_down:
        rows.reverse()
    entry = 3 if header == 12 else 4
    pal = b"".join(bytes((b, g, r)) + b"\0" * (entry - 3) for r, g, b in palette(n)) if bits <= 8 else b""
    compression = 3 if masks else 0
    extra = struct.pack("<3I", *masks) if masks and header == 40 else b""
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1, bits, compression,
                           stride * height, 2835, 2835, colors_used, 0)
        if header > 40:
            info += struct.pack("<4I", *(masks or (0, 0, 0)), 0) + b"\0" * (header - 56)
    offset = 14 + len(info) + len(extra) + len(pal)
    pixels = b"".join(rows)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + extra + pal + pixels


def pillow_bmp(mode):
    im = Image.new("RGB", (W, H))
    im.putdata([rgb(x, y) for y in range(H) for x in range(W)])
    if mode == "1":
        im = im.convert("1")
    elif mode == "P":
        im = im.quantize(colors=11)
    elif mode == "RGBA":
        im = im.convert("RGBA")
    out = io.BytesIO()
    im.save(out, "BMP")
    return out.getvalue()


def magick_bmp(*options):
    """The test pattern written by ImageMagick's convert with the options and output format last."""
    with tempfile.TemporaryDirectory() as d:
        src, out = os.path.join(d, "src.png"), os.path.join(d, "out.bmp")
        im = Image.new("RGB", (W, H))
        im.putdata([rgb(x, y) for y in range(H) for x in range(W)])
        im.save(src)
        *opts, fmt = options
        subprocess.run(["convert", src, *opts, "-compress", "none", f"{fmt}:{out}"], check=True)
        with open(out, "rb") as f:
            return f.read()


VARIANTS = {
    "magick-1": lambda: magick_bmp("-type", "bilevel", "BMP3"),
    "magick-4-palette-n": lambda: magick_bmp("-colors", "12", "-type", "palette", "BMP3"),
    "magick-4-core-header": lambda: magick_bmp("-colors", "12", "-type", "palette", "BMP2"),
    "magick-8-palette-n": lambda: magick_bmp("-colors", "40", "-type", "palette", "BMP3"),
    "magick-8-v5": lambda: magick_bmp("-colors", "40", "-type", "palette", "BMP"),
    "magick-16-565": lambda: magick_bmp("-define", "bmp:subtype=RGB565", "BMP"),
    "magick-16-555": lambda: magick_bmp("-define", "bmp:subtype=RGB555", "BMP"),
    "magick-24": lambda: magick_bmp("-type", "truecolor", "BMP3"),
    "magick-24-v5": lambda: magick_bmp("-type", "truecolor", "BMP"),
    "magick-24-core-header": lambda: magick_bmp("-type", "truecolor", "BMP2"),
    "magick-32-bitfields-v5": lambda: magick_bmp("-alpha", "on", "-type", "truecoloralpha", "BMP"),
    "magick-32": lambda: magick_bmp("-alpha", "on", "-define", "bmp3:alpha=true", "BMP3"),
    "pillow-1": lambda: pillow_bmp("1"),
    "pillow-8-palette-n": lambda: pillow_bmp("P"),
    "pillow-24": lambda: pillow_bmp("RGB"),
    "pillow-32": lambda: pillow_bmp("RGBA"),
    "1": lambda: bmp(1),
    "4-used-0": lambda: bmp(4),
    "4-used-3": lambda: bmp(4, colors_used=3),
    "8-top-down": lambda: bmp(8, top_down=True),
    "8-used-200-v4": lambda: bmp(8, colors_used=200, header=108),
    "16-565": lambda: bmp(16, masks=(0xF800, 0x07E0, 0x001F)),
    "16-555-v5-top-down": lambda: bmp(16, masks=(0x7C00, 0x03E0, 0x001F), header=124, top_down=True),
    "24-top-down": lambda: bmp(24, top_down=True),
    "32": lambda: bmp(32),
    "32-bitfields-v4": lambda: bmp(32, masks=(0xFF0000, 0xFF00, 0xFF), header=108),
    "4-core-header": lambda: bmp(4, header=12),
    "24-core-header": lambda: bmp(24, header=12),
}


def draw(tmp_path, source, size=f"{W}x{H}"):
    prog = tmp_path / "scene.py"
    prog.write_text(source)
    png = tmp_path / "scene.png"
    p = tindral_scene.render(prog, png, size=size)
    assert p.returncode == 0, p.stdout + p.stderr
    with Image.open(png) as im:
        return p.stdout, list(im.convert("RGB").getdata())


def show(name, flip=""):
    return ("import displayio\n"
            f"odb = displayio.OnDiskBitmap({name!r})\n"
            "root = displayio.Group()\n"
            "grid = displayio.TileGrid(odb, pixel_shader=odb.pixel_shader)\n"
            + (f"grid.{flip} = True\n" if flip else "") +
            "root.append(grid)\n")


@pytest.mark.parametrize("variant", sorted(VARIANTS))
def test_variant_equals_pillow(tmp_path, variant):
    data = VARIANTS[variant]()
    (tmp_path / "image.bmp").write_bytes(data)
    with Image.open(io.BytesIO(data)) as im:
        # Five-bit green is widened with zero low bits, so the panel's sixth green bit is 0.
        green = 0xF8 if "555" in variant else 0xFF
        want = [panel_rgb(r << 16 | (g & green) << 8 | b) for r, g, b, *_ in im.convert("RGBA").getdata()]
    for flip in ("", "flip_x", "flip_y"):
        _, got = draw(tmp_path, show("image.bmp", flip))
        if flip == "flip_x":
            got = [got[y * W + W - 1 - x] for y in range(H) for x in range(W)]
        elif flip == "flip_y":
            got = [got[(H - 1 - y) * W + x] for y in range(H) for x in range(W)]
        assert got == want, (variant, flip)


def with_field(data, offset, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, offset, value)
    return bytes(data)


INVALID = "ValueError: Invalid file"
MALFORMED = [
    ("not-bmp", b"PK" + bmp(8)[2:], INVALID),
    ("short-file", bmp(8)[:25], INVALID),
    ("header-cut", bmp(8)[:40], INVALID),
    ("masks-cut", bmp(16, masks=(0xF800, 0x07E0, 0x001F))[:60], INVALID),
    ("header-56", with_field(bmp(8), 14, "<I", 56),
     "ValueError: Only Windows format, uncompressed BMP supported: given header size is 56"),
    ("header-0", with_field(bmp(8), 14, "<I", 0),
     "ValueError: Only Windows format, uncompressed BMP supported: given header size is 0"),
    ("rle", with_field(bmp(8), 30, "<I", 1), "ValueError: RLE-compressed BMP not supported"),
    ("bits-0", with_field(bmp(8), 28, "<H", 0), INVALID),
    ("bits-3", with_field(bmp(8), 28, "<H", 3), INVALID),
    ("bits-64", with_field(bmp(32), 28, "<H", 64), INVALID),
    ("bits-0-core", with_field(bmp(8, header=12), 24, "<H", 0), INVALID),
    ("colors-used-257", with_field(bmp(8), 46, "<I", 257), INVALID),
    ("colors-used-17-at-4-bits", with_field(bmp(4), 46, "<I", 17), INVALID),
    ("colors-used-huge", with_field(bmp(1), 46, "<I", 0xFFFFFFFF), INVALID),
    ("palette-cut", bmp(8)[:14 + 40 + 100], "ValueError: Unable to read color palette data"),
    ("width-negative", with_field(bmp(24), 18, "<i", -5), INVALID),
    ("height-too-negative", with_field(bmp(24), 22, "<i", -0x80000000), INVALID),
]


def test_malformed_headers_are_refused(tmp_path):
    lines = ["import displayio"]
    for name, data, _ in MALFORMED:
        (tmp_path / f"{name}.bmp").write_bytes(data)
        lines += ["try:", f"    displayio.OnDiskBitmap({name + '.bmp'!r})", f"    print({name!r}, 'accepted')",
                  "except Exception as e:", f"    print({name!r}, type(e).__name__ + ': ' + str(e))"]
    out, _ = draw(tmp_path, "\n".join(lines) + "\nroot = displayio.Group()\n", size="1x1")
    assert out.splitlines() == [f"{name} {error}" for name, _, error in MALFORMED]


def test_pixels_past_the_file_draw_zero(tmp_path):
    """A pixel array cut short, or placed far past the end, reads as index 0 or black."""
    cases = {"cut.bmp": bmp(24)[:-40], "far.bmp": with_field(bmp(8), 10, "<I", 0x7FFFFFF0),
             "huge-stride.bmp": with_field(with_field(bmp(32), 18, "<i", 0xFFFF), 22, "<i", 0xFFFF)}
    for name, data in cases.items():
        (tmp_path / name).write_bytes(data)
    lines = ["import displayio", "root = displayio.Group()"]
    for i, name in enumerate(cases):
        lines += [f"o{i} = displayio.OnDiskBitmap({name!r})",
                  f"root.append(displayio.TileGrid(o{i}, pixel_shader=o{i}.pixel_shader, x={i * W}))"]
    _, got = draw(tmp_path, "\n".join(lines) + "\n", size=f"{3 * W}x{H}")
    rows = [got[y * 3 * W:(y + 1) * 3 * W] for y in range(H)]
    with Image.open(io.BytesIO(cases["cut.bmp"] + b"\0" * 40)) as im:
        cut = [[panel_rgb(r << 16 | g << 8 | b) for r, g, b in (im.convert("RGB").getpixel((x, y)) for x in range(W))]
               for y in range(H)]
    r, g, b = palette(256)[0]
    index_0 = [panel_rgb(r << 16 | g << 8 | b)] * W
    assert [row[:W] for row in rows] == cut
    assert [row[W:] for row in rows] == [index_0 + [(0, 0, 0)] * W] * H


def test_deinit_and_context_manager(tmp_path):
    (tmp_path / "image.bmp").write_bytes(bmp(24))
    source = ("import displayio\n"
              "with displayio.OnDiskBitmap('image.bmp') as odb:\n"
              "    print(odb.width, odb.height, type(odb.pixel_shader).__name__)\n"
              "    root = displayio.Group()\n"
              "    root.append(displayio.TileGrid(odb, pixel_shader=odb.pixel_shader))\n"
              "try:\n"
              "    odb.width\n"
              "except ValueError as e:\n"
              "    print(e)\n"
              "try:\n"
              "    displayio.OnDiskBitmap(3)\n"
              "except TypeError as e:\n"
              "    print(e)\n")
    out, got = draw(tmp_path, source)
    assert out.splitlines()[0] == f"{W} {H} ColorConverter"
    assert "deinit" in out.splitlines()[1]
    assert "file" in out.splitlines()[2]
    assert got == [(0, 0, 0)] * (W * H)
