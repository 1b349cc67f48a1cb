"""jpegio.JpegDecoder on the simulated board against libjpeg-turbo's own
command-line tools.

Files are made by cjpeg (baseline 4:2:0, 4:2:2 and 4:4:4, greyscale,
restart intervals, optimised tables, odd sizes) from test patterns, and
djpeg's pixels at each scale are the oracle: the decoded RGB565 values must
match djpeg's RGB truncated to 5-6-5 within one step per channel. Crop,
placement and skip indexes are checked on a picture of flat colour blocks
against djpeg's picture of the same file. Progressive, arithmetic-coded,
truncated and malformed files give the decoder's errors and never crash
the board."""
import os
import subprocess

import pytest
from PIL import Image

BUILD = os.environ.get("TINDRAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
RUN = os.path.join(BUILD, "tindral-run")


def pattern(w, h, grey=False):
    """A smooth picture with some edges, as a PPM (or PGM) file's bytes."""
    im = Image.new("L" if grey else "RGB", (w, h))
    if grey:
        im.putdata([(x * 5 + y * 3 + (40 if (x // 7 + y // 5) % 2 else 0)) % 256 for y in range(h) for x in range(w)])
    else:
        im.putdata([((x * 6) % 256, (y * 9) % 256, (128 + (x - y) * 4) % 256) for y in range(h) for x in range(w)])
    return im


def blocks(w, h, side=8):
    """Flat colour blocks side x side: they survive JPEG almost unchanged."""
    colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (220, 220, 40), (40, 220, 220), (240, 240, 240),
               (20, 20, 20), (160, 90, 200)]
    im = Image.new("RGB", (w, h))
    im.putdata([colours[(x // side + 3 * (y // side)) % len(colours)] for y in range(h) for x in range(w)])
    return im


def cjpeg(tmp_path, im, *options, name="image"):
    src = tmp_path / f"{name}.{'pgm' if im.mode == 'L' else 'ppm'}"
    im.save(src)
    out = tmp_path / f"{name}.jpg"
    with open(out, "wb") as f:
        subprocess.run(["cjpeg", *options, str(src)], stdout=f, check=True)
    return out


def djpeg(path, scale):
    """djpeg's RGB picture at 1 / 2^scale: (width, height, [(r, g, b)...])."""
    p = subprocess.run(["djpeg", "-scale", f"1/{1 << scale}", "-rgb", "-ppm", str(path)], check=True,
                       capture_output=True)
    with Image.open(__import__("io").BytesIO(p.stdout)) as im:
        im = im.convert("RGB")
        return im.width, im.height, list(im.getdata())


def run(tmp_path, code):
    prog = tmp_path / "prog.py"
    prog.write_text(code)
    p = subprocess.run([RUN, prog.name], cwd=tmp_path, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace")
    return p.stdout.decode().replace("\r\n", "\n")


DUMP = """
def dump(b):
    print(b.width, b.height, bytes(memoryview(b)).hex())
"""


def parse_dump(line):
    """A dumped 16-bit Bitmap: (width, height, rows of values); rows are padded to whole words."""
    w, h, data = line.split()
    w, h = int(w), int(h)
    raw = bytes.fromhex(data)
    stride = (w * 16 + 31) // 32 * 4
    return w, h, [[int.from_bytes(raw[y * stride + 2 * x:y * stride + 2 * x + 2], "little") for x in range(w)]
                  for y in range(h)]


def rgb565(r, g, b):
    return r >> 3 << 11 | g >> 2 << 5 | b >> 3


def close(v, rgb):
    """One step of tolerance in each channel against djpeg's truncated RGB."""
    want = rgb565(*rgb)
    return all(abs((v >> s & m) - (want >> s & m)) <= 1 for s, m in ((11, 31), (5, 63), (0, 31)))


def differences(rows, ref, ref_w, x0=0, y0=0, w=None, h=None):
    w = len(rows[0]) if w is None else w
    h = len(rows) if h is None else h
    return [(x, y) for y in range(h) for x in range(w) if not close(rows[y][x], ref[(y0 + y) * ref_w + x0 + x])]


VARIANTS = {
    "420": (pattern(61, 45), ()),
    "422": (pattern(37, 23), ("-sample", "2x1")),
    "444": (pattern(37, 23), ("-sample", "1x1")),
    "grey": (pattern(29, 17, grey=True), ()),
    "restart-rows": (pattern(61, 45), ("-restart", "1")),
    "restart-blocks": (pattern(50, 33), ("-restart", "3B", "-sample", "1x1")),
    "optimized": (pattern(40, 40), ("-optimize",)),
    "tiny": (pattern(3, 5), ()),
    "wide": (pattern(131, 9), ("-quality", "60")),
}


@pytest.mark.parametrize("variant", sorted(VARIANTS))
def test_decode_equals_djpeg_at_every_scale(tmp_path, variant):
    im, options = VARIANTS[variant]
    path = cjpeg(tmp_path, im, *options)
    out = run(tmp_path, DUMP + f"""
import displayio, jpegio
d = jpegio.JpegDecoder()
for scale in range(4):
    w, h = d.open({path.name!r})
    sw, sh = -(-w >> scale), -(-h >> scale)
    b = displayio.Bitmap(sw, sh, 65536)
    d.decode(b, scale=scale)
    dump(b)
""").splitlines()
    for scale, line in enumerate(out):
        ref_w, ref_h, ref = djpeg(path, scale)
        w, h, rows = parse_dump(line)
        assert (w, h) == (ref_w, ref_h), (variant, scale)
        assert differences(rows, ref, ref_w) == [], (variant, scale)


def test_sources_agree_and_decode_closes_the_source(tmp_path):
    path = cjpeg(tmp_path, pattern(64, 48))
    out = run(tmp_path, DUMP + f"""
import displayio, io, jpegio
d = jpegio.JpegDecoder()
data = open({path.name!r}, "rb").read()
sizes = [d.open({path.name!r}), d.open(data), d.open(bytearray(data)), d.open(memoryview(data)),
         d.open(io.BytesIO(data)), d.open(open({path.name!r}, "rb"))]
print(sizes)
b = displayio.Bitmap(32, 24, 65536)
d.decode(b, scale=1)
try:
    d.decode(b)
except RuntimeError as e:
    print("RuntimeError:", e)
dump(b)
""").splitlines()
    assert out[0] == "[" + ", ".join(["(64, 48)"] * 6) + "]"
    assert out[1] == "RuntimeError: decode() without open()"
    ref_w, _, ref = djpeg(path, 1)
    _, _, rows = parse_dump(out[2])
    assert differences(rows, ref, ref_w) == []


MARK = 0x1234


def test_crop_lands_at_the_placement(tmp_path):
    path = cjpeg(tmp_path, blocks(64, 48), "-quality", "100", "-sample", "1x1")
    # Scale 1/2: the 32 x 24 picture's rectangle [8, 24) x [8, 20) goes to (3, 2) of a
    # 30 x 20 bitmap; the rest keeps its marker. Then a crop corner (8, 8) with no placement
    # puts scaled pixel (8, 8) at (0, 0), and a rectangle ending above the bottom stops early.
    out = run(tmp_path, DUMP + f"""
import displayio, jpegio
d = jpegio.JpegDecoder()
b = displayio.Bitmap(30, 20, 65536)
b.fill({MARK})
d.open({path.name!r})
d.decode(b, scale=1, x=3, y=2, x1=8, y1=8, x2=24, y2=20)
dump(b)
b.fill({MARK})
d.open({path.name!r})
d.decode(b, 1, 0, 0, 8, 8)
dump(b)
b.fill({MARK})
d.open({path.name!r})
d.decode(b, 0, 0, 0, 0, 0, 30, 5)
dump(b)
""").splitlines()
    ref_w, _, ref = djpeg(path, 1)
    _, _, rows = parse_dump(out[0])
    inside = {(3 + i, 2 + j) for i in range(16) for j in range(12)}
    assert [p for p in inside if not close(rows[p[1]][p[0]], ref[(p[1] - 2 + 8) * ref_w + p[0] - 3 + 8])] == []
    assert all(rows[y][x] == MARK for y in range(20) for x in range(30) if (x, y) not in inside)
    # The corner (8, 8): the crop's far corner defaults to the bitmap's size (30, 20), so
    # scaled columns 8..29 and rows 8..19 arrive.
    _, _, rows = parse_dump(out[1])
    assert differences(rows, ref, ref_w, 8, 8, 22, 12) == []
    assert all(rows[y][x] == MARK for y in range(20) for x in range(30) if x >= 22 or y >= 12)
    full_w, _, full = djpeg(path, 0)
    _, _, rows = parse_dump(out[2])
    assert differences(rows, full, full_w, 0, 0, 30, 5) == []
    assert all(v == MARK for row in rows[5:] for v in row)


def test_skip_indexes(tmp_path):
    path = cjpeg(tmp_path, blocks(32, 16), "-quality", "100", "-sample", "1x1")
    # The value of the first block is skipped from the source; destination pixels
    # holding the marker are kept.
    out = run(tmp_path, DUMP + f"""
import displayio, jpegio
d = jpegio.JpegDecoder()
plain = displayio.Bitmap(32, 16, 65536)
d.open({path.name!r})
d.decode(plain)
dump(plain)
v = plain[2, 2]
b = displayio.Bitmap(32, 16, 65536)
b.fill({MARK})
d.open({path.name!r})
d.decode(b, skip_source_index=v)
dump(b)
b = displayio.Bitmap(32, 16, 65536)
for x in range(0, 32, 3):
    b[x, 5] = {MARK}
d.open({path.name!r})
d.decode(b, skip_dest_index={MARK})
dump(b)
""").splitlines()
    _, _, plain = parse_dump(out[0])
    skipped = plain[2][2]
    _, _, rows = parse_dump(out[1])
    assert sum(v == skipped for row in plain for v in row) > 0
    assert all(rows[y][x] == (MARK if plain[y][x] == skipped else plain[y][x]) for y in range(16) for x in range(32))
    _, _, rows = parse_dump(out[2])
    kept = {(x, 5) for x in range(0, 32, 3)}
    assert all(rows[y][x] == (MARK if (x, y) in kept else plain[y][x]) for y in range(16) for x in range(32))


def test_crop_above_a_truncated_tail_decodes(tmp_path):
    # Decoding stops once the blocks pass below the crop: the missing tail is never read.
    path = cjpeg(tmp_path, pattern(320, 240))
    data = path.read_bytes()
    (tmp_path / "cut.jpg").write_bytes(data[:len(data) // 2])
    out = run(tmp_path, """
import displayio, jpegio
d = jpegio.JpegDecoder()
b = displayio.Bitmap(320, 240, 65536)
print(d.open("cut.jpg"))
d.decode(b, y2=32)
print("top ok")
d.open("cut.jpg")
try:
    d.decode(b)
except RuntimeError as e:
    print("RuntimeError:", e)
""").splitlines()
    assert out == ["(320, 240)", "top ok", "RuntimeError: Device error or wrong termination of input stream"]


PROGRESSIVE = "RuntimeError: Unsupported JPEG (may be progressive)"
BROKEN = "RuntimeError: Data format error (may be broken data)"
SHORT = "RuntimeError: Device error or wrong termination of input stream"
POOL = "RuntimeError: Insufficient memory pool for the image"


def malformed_files(tmp_path):
    base = cjpeg(tmp_path, pattern(24, 16), name="base").read_bytes()
    dqt = base.index(b"\xff\xdb")
    dqt_len = int.from_bytes(base[dqt + 2:dqt + 4], "big")
    sof = base.index(b"\xff\xc0")
    zero_width = bytearray(base)
    zero_width[sof + 7:sof + 9] = b"\0\0"
    bad_huffman = bytearray(base)
    dht = base.index(b"\xff\xc4")
    bad_huffman[dht + 5:dht + 21] = b"\xff" * 16  # code counts that overflow the code space
    return {
        "progressive": (cjpeg(tmp_path, pattern(24, 16), "-progressive", name="p").read_bytes(), PROGRESSIVE),
        "arithmetic": (cjpeg(tmp_path, pattern(24, 16), "-arithmetic", name="a").read_bytes(), PROGRESSIVE),
        "not-jpeg": (b"GIF89a" + base[6:], BROKEN),
        "empty": (b"", SHORT),
        "soi-only": (base[:2], SHORT),
        "cut-in-tables": (base[:dqt + 20], SHORT),
        "zero-width": (bytes(zero_width), BROKEN),
        "bad-huffman-table": (bytes(bad_huffman), BROKEN),
        "bad-marker": (base[:2] + b"\x12\x34" + base[4:], BROKEN),
        # Fifty copies of a quantisation table: more tables than the pool holds.
        "tables-beyond-pool": (base[:dqt] + base[dqt:dqt + 2 + dqt_len] * 50 + base[dqt:], POOL),
    }


def test_malformed_files_give_the_decoders_errors(tmp_path):
    cases = malformed_files(tmp_path)
    for name, (data, _) in cases.items():
        (tmp_path / f"{name}.bin").write_bytes(data)
    out = run(tmp_path, f"""
import displayio, jpegio
d = jpegio.JpegDecoder()
b = displayio.Bitmap(24, 16, 65536)
for name in {sorted(cases)!r}:
    for source in (name + ".bin", open(name + ".bin", "rb").read()):
        try:
            d.open(source)
            d.decode(b)
            print(name, "decoded")
        except Exception as e:
            print(name, type(e).__name__ + ": " + str(e))
""").splitlines()
    got = {}
    for line in out:
        name, message = line.split(" ", 1)
        got.setdefault(name, set()).add(message)
    assert got == {name: {message} for name, (_, message) in cases.items()}


def test_cut_scan_fails_the_decode_and_closes(tmp_path):
    data = cjpeg(tmp_path, pattern(64, 64)).read_bytes()
    (tmp_path / "cut.jpg").write_bytes(data[:len(data) - 200])
    out = run(tmp_path, """
import displayio, jpegio
d = jpegio.JpegDecoder()
b = displayio.Bitmap(64, 64, 65536)
print(d.open("cut.jpg"))
for _ in range(2):
    try:
        d.decode(b)
    except RuntimeError as e:
        print("RuntimeError:", e)
""").splitlines()
    assert out == ["(64, 64)", SHORT, "RuntimeError: decode() without open()"]


def test_argument_checks_and_refusals(tmp_path):
    path = cjpeg(tmp_path, pattern(16, 16))
    out = run(tmp_path, f"""
import displayio, jpegio, terminalio
def attempt(f):
    try:
        f()
        print("ok")
    except Exception as e:
        print(type(e).__name__ + ": " + str(e))
d = jpegio.JpegDecoder()
b = displayio.Bitmap(16, 16, 65536)
attempt(lambda: d.open(42))
attempt(lambda: d.open({path.name!r}))
attempt(lambda: d.decode(b, scale=4))
attempt(lambda: d.decode(b, x=17))
attempt(lambda: d.decode(b, x1=4, x2=3))
attempt(lambda: d.decode(b, y2=17))
attempt(lambda: d.decode("bitmap"))
attempt(lambda: d.decode(terminalio.FONT.bitmap))
attempt(lambda: d.decode(b))
soft = jpegio.JpegDecoder(software_ok=False)
soft.open({path.name!r})
attempt(lambda: soft.decode(b))
attempt(lambda: soft.decode(b))
d.deinit()
attempt(lambda: d.open({path.name!r}))
""").splitlines()
    assert out[0] == "TypeError: data_source must be of type str, BytesIO, or ReadableBuffer, not int"
    assert out[1] == "ok"
    assert out[2].startswith("ValueError: scale must be")
    assert out[3].startswith("ValueError: x must be")
    assert out[4].startswith("ValueError: x2 must be")
    assert out[5].startswith("ValueError: y2 must be")
    assert out[6] == "TypeError: bitmap must be of type Bitmap, not str"
    assert out[7] == "RuntimeError: Read-only"
    # The read-only refusal closed the source.
    assert out[8] == "RuntimeError: decode() without open()"
    # software_ok=False refuses and leaves the source open.
    assert out[9:11] == ["ValueError: Operation or feature not supported"] * 2
    assert out[11] == "ok"
