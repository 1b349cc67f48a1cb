"""lvfontio.OnDiskFont on the simulated drive, drawn through terminalio.Terminal.

The fonts in lvgl_fonts/ are LVGL's own converter's output (lv_font_conv,
bin format, from Debian's DejaVu fonts at 1, 2 and 4 bits per pixel), each
with the same glyphs written by the converter as C source: the C file's
bitmaps and boxes are what the glyph cache must show. Fonts the converter
does not make (two advances, full-width glyphs, unknown subtables) come from
a small writer here; malformed files are the converter's output with one
field broken, and each must be refused as invalid or give no glyph, never
crash the board."""
import os
import re
import shutil
import struct
import subprocess

import pytest

from drive_support import flash_arg, run_ok, run_py, tool

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(HERE, "lvgl_fonts")
DEJAVU = "/usr/share/fonts/truetype/dejavu"
# fixture -> (source font, size, bits per pixel)
CONVERTED = {
    "mono14-1bpp": ("DejaVuSansMono.ttf", 14, 1),
    "mono14-2bpp": ("DejaVuSansMono.ttf", 14, 2),
    "mono14-4bpp": ("DejaVuSansMono.ttf", 14, 4),
    "sans12-2bpp": ("DejaVuSans.ttf", 12, 2),
}
PRINTABLE = "".join(chr(c) for c in range(0x21, 0x7F))
INVALID = "ValueError: Invalid file"


def fixture(name, ext="bin"):
    with open(os.path.join(FONTS, f"{name}.{ext}"), "rb") as f:
        return f.read()


def drive(tmp_path, files):
    """A formatted drive holding the files (name -> bytes) at its root."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    state = tmp_path / "state"
    run_ok(state, "pass\n", tmp_path)
    for name, data in files.items():
        host = tmp_path / name
        host.write_bytes(data)
        tool("mcopy", "-o", "-i", flash_arg(state), str(host), f"::/{name}")
    return state


def run_font_program(tmp_path, files, code):
    return run_ok(drive(tmp_path, files), code, tmp_path)


# ---- the converter's C output: glyph boxes and bitmaps ----

def parse_c(text):
    """Code points -> (box_w, box_h, ofs_x, ofs_y, pixel values row by row), and bits per pixel."""
    bpp = int(re.search(r"\.bpp = (\d+)", text).group(1))
    body = text[text.index("glyph_bitmap[] = {"):]
    body = body[:body.index("};")]
    data = bytes(int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]+)", body))
    dsc = re.findall(r"\{\.bitmap_index = (\d+), \.adv_w = (\d+), \.box_w = (\d+), \.box_h = (\d+), "
                     r"\.ofs_x = (-?\d+), \.ofs_y = (-?\d+)\}", text)
    glyphs = {}
    for cp, (index, _, w, h, ox, oy) in zip(range(0x20, 0x7F), dsc[1:]):
        index, w, h = int(index), int(w), int(h)
        bits = "".join(f"{b:08b}" for b in data[index:index + (w * h * bpp + 7) // 8])
        values = [int(bits[i * bpp:(i + 1) * bpp], 2) for i in range(w * h)]
        glyphs[cp] = (w, h, int(ox), int(oy), values)
    return glyphs, bpp


def expected_cell(glyph, cw, ch, ascent):
    """The cell as the cache draws a glyph: its box placed by the baseline, clipped to the cell."""
    w, h, ox, oy, values = glyph
    cell = [[0] * cw for _ in range(ch)]
    for r in range(h):
        for c in range(w):
            x, y = ox + c, ascent - oy - h + r
            if 0 <= x < cw and 0 <= y < ch:
                cell[y][x] = values[r * w + c]
    return cell


def terminal_program(body, width, height, args=""):
    """A program whose terminal of width x height cells draws from /font.bin's cache (font, bitmap, grid, term)."""
    return f"""
import displayio, lvfontio, terminalio
font = lvfontio.OnDiskFont("/font.bin"{args})
cw, ch = font.get_bounding_box()
bitmap = font.bitmap
grid = displayio.TileGrid(bitmap, pixel_shader=displayio.Palette(2), width={width}, height={height},
                          tile_width=cw, tile_height=ch)
term = terminalio.Terminal(grid, font)
""" + body


CELLS_PROGRAM = """
print(cw, ch, bitmap.width, bitmap.height, bitmap.bits_per_value)
text = {text!r}
{before}
term.write(text)
slots = [grid[x, 0] for x in range(len(text) + 1)]
print(*slots)
for s in slots:
    print(" ".join("".join("%x" % bitmap[s * cw + x, y] for x in range(cw)) for y in range(ch)))
"""


def cells(tmp_path, font, text, args="", before=""):
    """The font's sizes, each character's slot and its cell's rows (as hex digits)."""
    body = CELLS_PROGRAM.format(text=text, before=before)
    out = run_font_program(tmp_path, {"font.bin": font}, terminal_program(body, len(text) + 1, 2, args))
    lines = out.splitlines()
    sizes = tuple(int(v) for v in lines[0].split())
    slots = [int(v) for v in lines[1].split()]
    return sizes, slots, [line.split() for line in lines[2:]]


def hex_rows(cell):
    return ["".join("%x" % v for v in row) for row in cell]


def converted(name):
    """A converted font's file, the glyphs of its C twin and the ascent its head gives."""
    font = fixture(name)
    with open(os.path.join(FONTS, f"{name}.c")) as f:
        glyphs, bpp = parse_c(f.read())
    assert bpp == CONVERTED[name][2]
    return font, glyphs, struct.unpack_from("<H", font, 8 + 8)[0]


@pytest.mark.parametrize("name", sorted(CONVERTED))
def test_glyphs_match_the_converters_rasteriser(tmp_path, name):
    font, glyphs, ascent = converted(name)
    bpp = CONVERTED[name][2]
    (cw, ch, width, height, depth), slots, got = cells(tmp_path, font, PRINTABLE)
    assert ch == CONVERTED[name][1] and height == ch
    assert depth == {1: 1, 2: 2, 4: 4}[bpp]
    # One cell per glyph id and the space; the cache is never wider than the font can fill.
    assert width == cw * 96
    assert len(set(slots[:-1])) == len(PRINTABLE)
    for ch_, rows in zip(PRINTABLE, got):
        assert rows == hex_rows(expected_cell(glyphs[ord(ch_)], cw, ch, ascent)), (name, ch_)


def test_proportional_font_takes_its_widest_advance_as_cell(tmp_path):
    # DejaVu Sans has many advances: the cell is the largest (the "W" and "m" class).
    (cw, _, _, _, _), _, _ = cells(tmp_path, fixture("sans12-2bpp"), "W")
    with open(os.path.join(FONTS, "sans12-2bpp.c")) as f:
        advances = [int(a) for a in re.findall(r"\.adv_w = (\d+)", f.read())]
    # The binary stores whole pixels; the C source sixteenths.
    assert cw == max((a + 8) // 16 for a in advances)


@pytest.mark.parametrize("name", sorted(CONVERTED))
def test_fixtures_are_the_converters_output(tmp_path, name):
    if shutil.which("lv_font_conv") is None:
        pytest.skip("lv_font_conv is not installed")
    source, size, bpp = CONVERTED[name]
    for fmt, ext in (("bin", "bin"), ("lvgl", "c")):
        out = tmp_path / f"{name}.{ext}"
        subprocess.run(["lv_font_conv", "--font", os.path.join(DEJAVU, source), "--size", str(size), "--bpp",
                        str(bpp), "--format", fmt, "-r", "0x20-0x7E", "--no-compress", "-o", str(out)],
                       check=True, capture_output=True, cwd=FONTS)
        want = fixture(name, ext)
        got = out.read_bytes()
        if ext == "c":  # the options line names the output path
            want, got = (re.sub(rb"-o \S+", b"", d) for d in (want, got))
        assert got == want, (name, ext)


# ---- fonts the converter does not make: a small writer of the same format ----

def bit_string(fields):
    return "".join(format(v & ((1 << n) - 1), f"0{n}b") if n else "" for v, n in fields)


def lvgl_font(glyphs, size=8, ascent=7, default_advance=0, bpp=1, xy_bits=4, wh_bits=4, adv_bits=9,
              extra_ranges=()):
    """glyphs: (cp, advance, x, y, w, h, values), each found through a one-code-point subtable."""
    head = struct.pack("<IHHHhhhhhhHHBBBBBBBBB", 1, 3, size, ascent, 0, 0, 0, 0, 0, 0, default_advance, 16,
                       0, 0, 0, bpp, xy_bits, wh_bits, adv_bits, 0, 0)
    head_block = struct.pack("<I4s", 8 + len(head) + 1, b"head") + head + b"\0"
    records = []
    for _, adv, x, y, w, h, values in glyphs:
        bits = bit_string([(adv, adv_bits), (x, xy_bits), (y, xy_bits), (w, wh_bits), (h, wh_bits)]
                          + [(v, bpp) for v in values])
        bits += "0" * (-len(bits) % 8)
        records.append(bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)))
    offsets = [8, 8]
    for r in records[:-1]:
        offsets.append(offsets[-1] + len(r))
    glyf = b"".join(records)
    ranges = [(0, g[0], 1, i + 1, 0, 2) for i, g in enumerate(glyphs)] + list(extra_ranges)
    cmap = struct.pack("<I", len(ranges)) + b"".join(struct.pack("<IIHHHBx", *r) for r in ranges)
    cmap_block = struct.pack("<I4s", 8 + len(cmap), b"cmap") + cmap
    loca = struct.pack("<I", len(offsets)) + struct.pack(f"<{len(offsets)}H", *offsets)
    loca_block = struct.pack("<I4s", 8 + len(loca), b"loca") + loca
    glyf_block = struct.pack("<I4s", 8 + len(glyf), b"glyf") + glyf
    return head_block + cmap_block + loca_block + glyf_block


def box(cp, adv, w=4, h=6, fill=1):
    """A glyph whose box is filled with one value, its corner pixel 0 to show the orientation."""
    return (cp, adv, 1, 0, w, h, [0] + [fill] * (w * h - 1))


def test_two_advances_make_half_and_full_width_cells(tmp_path):
    # Advances 8 and 16 with no default: 8-pixel cells, the 16-pixel glyph in two.
    font = lvgl_font([box(0x41, 8), box(0x42, 8), box(0x43, 16, w=12)])
    (cw, ch, width, _, _), slots, rows = cells(tmp_path, font, "ACB", args=", 50")
    assert (cw, ch) == (8, 8)
    assert width == 8 * (2 + 2 * 1)
    a, c, c2, b = slots
    assert c2 == c + 1 and len({a, b, c, c2}) == 4
    # Row 1 is the box's top row: its corner pixel is 0; the box runs on into the second cell.
    assert rows[1][1] == "00111111" and rows[2][1] == "11111000"
    assert rows[1][2] == "01111111"


def test_full_width_glyph_at_the_last_column_goes_to_the_next_line(tmp_path):
    font = lvgl_font([box(0x41, 8), box(0x43, 16, w=12), box(0x20, 8, w=0, h=0)])
    out = run_font_program(tmp_path, {"font.bin": font}, terminal_program("""
space = grid[0, 0]
term.write("AAC")
print(grid[2, 0] == space, grid[1, 1] == grid[0, 1] + 1, grid[0, 1] not in (space, grid[0, 0]), term.cursor_x)
""", 3, 3))
    assert out.split() == ["True", "True", "True", "2"]


def test_widest_of_three_advances_is_the_cell_and_256_is_refused(tmp_path):
    three = lvgl_font([box(0x41, 6), box(0x42, 7), box(0x43, 9)])
    (cw, _, width, _, _), _, _ = cells(tmp_path, three, "ABC")
    # More than two widths: one slot per glyph id, the reserved id 0 included.
    assert cw == 9 and width == 9 * 4
    too_wide = lvgl_font([box(0x41, 6), box(0x42, 7), box(0x43, 256)])
    out = run_font_program(tmp_path / "wide", {"font.bin": too_wide}, OPEN_PROGRAM)
    assert out.strip() == INVALID


def test_max_glyphs_is_reduced_to_the_slots_needed(tmp_path):
    (cw, _, width, _, _), _, _ = cells(tmp_path, lvgl_font([box(0x41, 8), box(0x42, 8)]), "AB", args=", 500")
    assert width == cw * 2


def test_reused_and_repeated_glyphs(tmp_path):
    # Three slots: the space (every blank cell holds it), then A and B. Writing
    # C over A lets A go first, so C takes A's slot and is drawn there afresh;
    # D written over C and then over B is cached once and shared.
    mono, glyphs, ascent = converted("mono14-1bpp")
    out = run_font_program(tmp_path, {"font.bin": mono}, terminal_program("""
space = grid[3, 0]
term.write("AB")
a, b = grid[0, 0], grid[1, 0]
term.write("\\rC")
c = grid[0, 0]
print(bitmap.width // cw, len({space, a, b}), c == a, grid[1, 0] == b)
print(" ".join("".join("%x" % bitmap[c * cw + x, y] for x in range(cw)) for y in range(ch)))
term.write("\\rDD")
print(grid[0, 0] == grid[1, 0] == c)
""", 4, 2, ", 3")).splitlines()
    assert out[0].split() == ["3", "3", "True", "True"]
    cw, ch = 8, 14
    assert out[1].split() == hex_rows(expected_cell(glyphs[ord("C")], cw, ch, ascent))
    assert out[2] == "True"


def test_missing_glyph_over_a_cached_one_keeps_it(tmp_path):
    # Three slots: the space, A and B, all on screen. A character the font
    # lacks, written over A, leaves A shown and referenced, so C, which finds
    # no free slot, cannot take A's slot from under it.
    mono, glyphs, ascent = converted("mono14-1bpp")
    out = run_font_program(tmp_path, {"font.bin": mono}, terminal_program("""
space = grid[3, 0]
term.write("AB")
a = grid[0, 0]
term.write("\\b\\b\u00e9\\x1b[2;3HC")
print(grid[0, 0] == a, grid[2, 0] == space, term.cursor_x)
print(" ".join("".join("%x" % bitmap[a * cw + x, y] for x in range(cw)) for y in range(ch)))
""", 4, 2, ", 3")).splitlines()
    assert out[0].split() == ["True", "True", "2"]
    assert out[1].split() == hex_rows(expected_cell(glyphs[ord("A")], 8, 14, ascent))


OPEN_PROGRAM = """
import lvfontio
try:
    f = lvfontio.OnDiskFont("/font.bin")
    print(f.get_bounding_box())
except Exception as e:
    print(type(e).__name__ + ": " + str(e))
"""


HEAD, CMAP = 0, 48
LOCA = CMAP + 28
GLYF = LOCA + 204
def mutated(changes, name="mono14-1bpp"):
    data = bytearray(fixture(name))
    for offset, fmt, value in changes:
        struct.pack_into(fmt, data, offset, value)
    return bytes(data)


MALFORMED = {
    "bits-per-pixel-0": mutated([(HEAD + 8 + 29, "<B", 0)]),
    "bits-per-pixel-9": mutated([(HEAD + 8 + 29, "<B", 9)]),
    "compressed": mutated([(HEAD + 8 + 33, "<B", 1)]),
    "fractional-advance": mutated([(HEAD + 8 + 28, "<B", 1)]),
    "subpixel": mutated([(HEAD + 8 + 34, "<B", 1)]),
    "cmap-count-overflows": mutated([(CMAP + 8, "<I", 0x10000001)]),
    "cmap-count-beyond-block": mutated([(CMAP + 8, "<I", 2)]),
    # A one-byte-per-code-point subtable whose bytes lie far beyond the file.
    "cmap-data-beyond-file": mutated([(CMAP + 12 + 14, "<B", 0), (CMAP + 12, "<I", 0x7FFFFF00)]),
    "loca-count-beyond-block": mutated([(LOCA + 8, "<I", 0x40000000)]),
    "block-beyond-file": mutated([(GLYF, "<I", 0x00100000)]),
    "block-shorter-than-its-header": mutated([(LOCA, "<I", 4)]),
    "no-glyf": fixture("mono14-1bpp")[:GLYF],
    "head-cut": fixture("mono14-1bpp")[:20],
    "empty": b"",
}


@pytest.mark.parametrize("case", sorted(MALFORMED))
def test_malformed_font_is_invalid(tmp_path, case):
    out = run_font_program(tmp_path, {"font.bin": MALFORMED[case]}, OPEN_PROGRAM)
    assert out.strip() == INVALID, case


def test_missing_file_and_bad_argument(tmp_path):
    out = run_font_program(tmp_path, {}, OPEN_PROGRAM + "try:\n    lvfontio.OnDiskFont(5)\n"
                           "except TypeError as e:\n    print('TypeError')\n")
    assert out.split("\n")[:2] == ["ValueError: File not found", "TypeError"]


def test_glyph_outside_its_table_and_unknown_subtable_give_no_glyph(tmp_path):
    # The loca entry of "A" (id 34) points past the glyph table; "Z" lies in a
    # range of subtable format 1, which this reader does not know.
    bad_loca = mutated([(LOCA + 12 + 2 * 34, "<H", 0xFFF0)])
    out = run_font_program(tmp_path, {"font.bin": bad_loca}, terminal_program("""
space = grid[0, 0]
term.write("AB")
print(grid[0, 0] != space, term.cursor_x)
""", 4, 2))
    assert out.split() == ["True", "1"]
    unknown = lvgl_font([box(0x41, 8)], extra_ranges=[(0, 0x5A, 1, 1, 0, 1)])
    _, _, rows = cells(tmp_path / "fmt1", unknown, "ZA")
    # Z draws nothing and leaves the cursor, so A lands in the first cell.
    assert rows[0][1] == "00111000"
