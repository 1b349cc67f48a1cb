"""terminalio on the simulated board, judged by what a panel would show.

The console font's glyph sheet is read back pixel by pixel and compared with
the source font as Pillow's own PCF reader renders it. Terminals are then
driven with text and escape sequences (a table of cases, expectations from
the terminal's rules), drawn through tindral-run --png, and the picture is
read back as text by matching each 6 x 12 cell against Pillow's glyphs: the
screen lines top to bottom, the status-bar title and the cursor cell."""
import gzip

from PIL import PcfFontFile

from test_lib_displayio_ondiskbitmap import draw

FONT_FILE = "/usr/share/fonts/X11/misc/6x12.pcf.gz"
CW, CH = 6, 12


def source_glyphs():
    """Code point -> 12 rows of 6 pixels, placed in the cell as the X server draws them on a baseline."""
    with gzip.open(FONT_FILE) as f:
        font = PcfFontFile.PcfFontFile(f)
    glyphs = {cp: font.glyph[cp] for cp in range(32, 127)}
    top = -min(dst[1] for _, dst, _, _ in glyphs.values())
    cells = {}
    for cp, (_, (x0, y0, _, _), _, im) in glyphs.items():
        cell = [[0] * CW for _ in range(CH)]
        for y in range(im.height):
            for x in range(im.width):
                if im.getpixel((x, y)):
                    cell[y0 + top + y][x0 + x] = 1
        cells[cp] = cell
    return cells


GLYPHS = source_glyphs()


def run(tmp_path, source, size):
    """The program's output and its picture as rows of lit (white) pixels."""
    out, pixels = draw(tmp_path, source, size)
    width = int(size.split("x")[0])
    return out, [[p == (255, 255, 255) for p in pixels[y:y + width]] for y in range(0, len(pixels), width)]


def test_font_sheet_equals_the_source_font(tmp_path):
    source = ("import terminalio\n"
              "b = terminalio.FONT.bitmap\n"
              "print(b.width, b.height, b.bits_per_value, terminalio.FONT.get_bounding_box())\n"
              "for y in range(b.height):\n"
              "    print(''.join(str(b[x, y]) for x in range(b.width)))\n"
              "import displayio\n"
              "root = displayio.Group()\n")
    out, _ = run(tmp_path, source, "1x1")
    lines = out.splitlines()
    assert lines[0] == "570 12 1 (6, 12)"
    want = ["".join(str(GLYPHS[32 + x // CW][y][x % CW]) for x in range(570)) for y in range(CH)]
    assert lines[1:] == want


ESC = "\x1b"
W, H = 10, 4
# (name, writes, cursor (x, y), screen lines top to bottom, title or None when no title was written).
CASES = [
    ("new terminal", [], (0, 0), ["", "", "", ""], None),
    ("a line feed scrolls", ["ab\n"], (0, 1), ["", "", "ab", ""], None),
    ("tab, backspace, return", ["\tx\b\bY\rZ"], (1, 0), ["", "", "", "Z  Yx"], None),
    ("backspace at column 0", ["\b\bq"], (1, 0), ["", "", "", "q"], None),
    ("a tab that wraps scrolls once done", ["abcdefgh\t"], (0, 1), ["", "", "abcdefgh", ""], None),
    ("a full row wraps", ["0123456789AB"], (2, 1), ["", "", "0123456789", "AB"], None),
    ("lines scroll up", ["1\r\n2\r\n3\r\n4\r\n5\r\n6"], (1, 1), ["3", "4", "5", "6"], None),
    ("clear, then lines fill downwards", [ESC + "[2J1\n2\n3\n4"], (4, 3), ["1", " 2", "  3", "   4"], None),
    ("after a clear scrolling starts at the top", [ESC + "[2J1\n2\n3\n4\n5"], (1, 0), [" 2", "  3", "   4", "5"],
     None),
    ("position on screen line 3, column 5", [ESC + "[3;5HX"], (5, 3), ["", "", "    X", ""], None),
    ("position after a clear", [ESC + "[2J" + ESC + "[3;5HX"], (5, 2), ["", "", "    X", ""], None),
    ("0;0 and 1;1 are both the top-left cell", [ESC + "[0;0HA" + ESC + "[1;1HB"], (1, 1), ["B", "", "", ""], None),
    ("a position beyond the screen clamps", [ESC + "[99;99H"], (9, 0), ["", "", "", ""], None),
    ("a character at the clamped corner wraps and scrolls", [ESC + "[99;99HZ"], (0, 1), ["", "", "         Z", ""],
     None),
    ("cursor back stops at column 0", ["abc" + ESC + "[5D"], (0, 0), ["", "", "", "abc"], None),
    ("cursor back", ["abcd" + ESC + "[2DX"], (3, 0), ["", "", "", "abXd"], None),
    ("erase to the end of the line", ["abcdef" + ESC + "[3D" + ESC + "[K"], (3, 0), ["", "", "", "abc"], None),
    ("J other than 2 does nothing", ["ab" + ESC + "[1J"], (2, 0), ["", "", "", "ab"], None),
    ("five digits end the sequence unapplied", ["ab" + ESC + "[65538J"], (2, 0), ["", "", "", "ab"], None),
    ("a long second parameter is held whole", [ESC + "[1;4294967297HX"], (0, 2), ["         X", "", "", ""],
     None),
    ("the byte after five digits ends the sequence", [ESC + "[000002Jq"], (2, 0), ["", "", "", "Jq"], None),
    ("a third ';' is the final character", [ESC + "[1;2;3;4Hx"], (3, 0), ["", "", "", "4Hx"], None),
    ("other finals do nothing", [ESC + "[5A" + ESC + "[1m" + "ok"], (2, 0), ["", "", "", "ok"], None),
    ("private sequences show nothing", [ESC + "[?25lab"], (2, 0), ["", "", "", "ab"], None),
    ("a lone ESC draws nothing and nothing carries over", ["ab", ESC, "[2J"], (5, 0), ["", "", "", "ab[2J"], None),
    ("ESC and another byte drops the ESC", [ESC + "xy"], (2, 0), ["", "", "", "xy"], None),
    ("a sequence cut by the write's end is dropped", ["ab" + ESC + "[12", "3Hc"], (5, 0), ["", "", "", "ab3Hc"],
     None),
    ("characters the font lacks are skipped", ["a\u00e9\u20ac\x7fb"], (2, 0), ["", "", "", "ab"], None),
    ("other control characters are ignored", ["a\x07\x0c\x1f\x00b"], (2, 0), ["", "", "", "ab"], None),
    ("a title goes to the status bar", [ESC + "]0;Title" + ESC + "\\"], (0, 0), ["", "", "", ""], "Title"),
    ("command 2 writes no title", [ESC + "]2;Nope" + ESC + "\\x"], (1, 0), ["", "", "", "x"], None),
    ("a long title stops at the bar's end", [ESC + "]0;ABCDEFGHIJKLMN" + ESC + "\\"], (0, 0), ["", "", "", ""],
     "ABCDEFGHIJ"),
    ("a title across writes", [ESC + "]0;Ab", "cd" + ESC + "\\q"], (1, 0), ["", "", "", "q"], "Abcd"),
    ("a new title clears the old one", [ESC + "]0;Long title" + ESC + "\\" + ESC + "]0;Hi" + ESC + "\\"], (0, 0),
     ["", "", "", ""], "Hi"),
    ("a command number is held whole", [ESC + "]65536;Bad" + ESC + "\\"], (0, 0), ["", "", "", ""], None),
    ("an OSC without ';' drops only the ESC", [ESC + "]0x"], (3, 0), ["", "", "", "]0x"], None),
]


def terminal_program(cases):
    """One terminal per case, each under its status bar, stacked down the picture; prints every cursor."""
    lines = ["import displayio, terminalio",
             "palette = displayio.Palette(2)",
             "palette[1] = 0xFFFFFF",
             "root = displayio.Group()",
             "def grid(w, h, y):",
             "    g = displayio.TileGrid(terminalio.FONT.bitmap, pixel_shader=palette, width=w, height=h,",
             f"                           tile_width={CW}, tile_height={CH}, y=y)",
             "    root.append(g)",
             "    return g"]
    for i, (_, writes, _, _, _) in enumerate(cases):
        y = i * (H + 1) * CH
        lines.append(f"t = terminalio.Terminal(grid({W}, {H}, {y + CH}), terminalio.FONT, "
                     f"status_bar=grid({W}, 1, {y}))")
        lines += [f"t.write({w.encode('utf-8')!r})" for w in writes]
        lines.append("print(t.cursor_x, t.cursor_y)")
    return "\n".join(lines) + "\n"


def read_text(lit, x0, y0, w, h):
    """The cells as text lines, trailing blanks dropped; '?' for a cell that matches no glyph."""
    by_shape = {tuple(map(tuple, cell)): chr(cp) for cp, cell in GLYPHS.items()}
    rows = []
    for r in range(h):
        text = ""
        for c in range(w):
            cell = tuple(tuple(int(lit[y0 + r * CH + y][x0 + c * CW + x]) for x in range(CW)) for y in range(CH))
            text += by_shape.get(cell, "?")
        rows.append(text.rstrip())
    return rows


def test_terminal_cases(tmp_path):
    out, lit = run(tmp_path, terminal_program(CASES), f"{W * CW}x{len(CASES) * (H + 1) * CH}")
    cursors = out.splitlines()
    assert len(cursors) == len(CASES), out
    for i, (name, _, cursor, screen, title) in enumerate(CASES):
        y = i * (H + 1) * CH
        got = (tuple(map(int, cursors[i].split())), read_text(lit, 0, y + CH, W, H), read_text(lit, 0, y, W, 1)[0])
        assert got == (cursor, screen, title or ""), name


def test_utf8_lead_byte_at_the_end_of_a_write(tmp_path):
    """A lead byte that ends a write stands alone: the continuation byte after the written part is not read."""
    source = ("import displayio, terminalio\n"
              "grid = displayio.TileGrid(terminalio.FONT.bitmap, pixel_shader=displayio.Palette(2), width=4, height=2,\n"
              f"                          tile_width={CW}, tile_height={CH})\n"
              "t = terminalio.Terminal(grid, terminalio.FONT)\n"
              "data = b'x\\xc1\\xa1'\n"
              "print(t.write(memoryview(data)[:2]), t.cursor_x, grid[0, 0], grid[1, 0])\n"
              "root = displayio.Group()\n")
    out, _ = run(tmp_path, source, "1x1")
    assert out.split() == ["2", "1", str(ord("x") - 32), "0"]
