"""The console on the board's fitted display, as a person sees it: a board
restarted with its TFT shows the console there without any user code. The
bus traffic on the display's pins (SCK, MOSI, CS D5, D/C D6) is recorded from
the first byte and replayed into an independent model of the controller's
RAM; the screen is read back cell by cell against the built-in font's sheet.
"""
import time

import pytest

from display_rig import DcsPanel, rgb565, transfers
from sim_board import PROMPT, WAIT, SimBoard
from test_bus_spi import Raw

SCK, MOSI, MISO, CS, DC = "P0_14", "P0_13", "P0_15", "P1_08", "P0_07"
WIDTH, HEIGHT = 320, 240
# 320 / 6 columns at scale 1: 53 x 20 cells; the scroll area 53 x 19 at
# (320 - 318, 240 - 228), the status bar (320 - 13) // 6 = 51 cells at (320 - 306, 12 - 12).
SCROLL = (2, 12, 53, 19)
STATUS = (14, 0, 51, 1)
GLYPH_W, GLYPH_H = 6, 12
CODE = 'print("hello from code.py")\n'


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.spi_id = b.ctl.call("attach", part="spi_recorder", sck=SCK, mosi=MOSI, miso=MISO, cs=CS, dc=DC,
                          mode=0)["id"]
    b.ctl.restarting("fit_display", display="tft")
    b.read_until(PROMPT)
    deadline = time.monotonic() + WAIT
    while len(transfers(replay(b))) < 9 and time.monotonic() < deadline:
        time.sleep(0.05)
    b.init_windows = replay(b)
    # Read before the code file runs: the sheet's dump shows on the display too.
    b.glyphs = font_sheet(Raw(b))
    b.put_files({"code.py": CODE})
    b.console = b.read_until(PROMPT)
    yield b
    b.close()


def replay(board):
    """The panel as the whole log since the board started draws it. The log
    is never cleared (a clear would cut the open window's first bytes), and
    its last window may still be open, so every call replays it all afresh."""
    reply = board.ctl.call("part", id=board.spi_id)
    assert reply["violations"] == [], reply["violations"]
    board.panel = DcsPanel(WIDTH, HEIGHT)
    board.panel.replay(reply["windows"])
    return reply["windows"]


def colours(board):
    replay(board)
    return {p for line in board.panel.ram for p in line}


def font_sheet(raw):
    """The built-in font's glyph sheet (code points 32..126), read from the board."""
    out = raw.ok("import terminalio\nb = terminalio.FONT.bitmap\n"
                 "for y in range(b.height):\n print(''.join(str(b[x, y]) for x in range(b.width)))\n")
    rows = out.split()
    return {chr(32 + i): tuple(row[i * GLYPH_W:(i + 1) * GLYPH_W] for row in rows)
            for i in range(len(rows[0]) // GLYPH_W)}


def read_cells(panel, glyphs, area):
    """The text an area of cells shows: glyph pixels white on black; '?' for no glyph."""
    by_shape = {shape: c for c, shape in glyphs.items()}
    x0, y0, columns, rows = area
    lines = []
    for cy in range(rows):
        line = ""
        for cx in range(columns):
            shape = tuple("".join("1" if panel.ram[y0 + cy * GLYPH_H + dy][x0 + cx * GLYPH_W + dx] == 0xFFFF
                                  else "0" for dx in range(GLYPH_W)) for dy in range(GLYPH_H))
            line += by_shape.get(shape, "?")
        lines.append(line.rstrip())
    return lines


def wait_for_screen(board, glyphs, want, ready=lambda screen: True):
    """Replays the recorded refreshes until every wanted text is on the screen
    (and it is `ready`)."""
    deadline = time.monotonic() + WAIT
    screen = []
    while True:
        replay(board)
        if all(row is not None for line in board.panel.ram for row in line):
            screen = read_cells(board.panel, glyphs, SCROLL) + read_cells(board.panel, glyphs, STATUS)
            if all(any(w in line for line in screen) for w in want) and ready(screen):
                return screen
        missing = sum(p is None for line in board.panel.ram for p in line)
        assert time.monotonic() < deadline, "never shown: %r on %r (%d pixels never written)" % (want, screen, missing)
        time.sleep(0.05)


def test_the_board_starts_its_display_with_the_init_sequence(board):
    records = [(c, d) for c, d in transfers(board.init_windows)][:9]
    assert records == [("c", "01"), ("c", "11"), ("c", "3a"), ("d", "55"), ("c", "36"), ("d", "20"),
                       ("c", "29"), ("c", "2a"), ("d", "000000ff")]


def cut(text, columns=SCROLL[2]):
    """A console line as the terminal wraps it: every `columns` characters."""
    return [text[i:i + columns].rstrip() for i in range(0, len(text), columns)]


def test_console_shows_the_code_file_and_the_status_line(board):
    want = (["code.py output:", "hello from code.py", "", "Code done running."] +
            cut("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.") +
            [""] + cut("Press any key to enter the REPL. Use CTRL-D to reload."))

    def drawn(screen):
        # The whole run's text, and the status line after it (the marker has no
        # glyph in the built-in font); a refresh may still be half way down.
        start = screen.index("code.py output:")
        return screen[start:start + len(want)] == want and screen[-1] == "BLE:Off Done 11.0.0-beta.0"

    wait_for_screen(board, board.glyphs, ["code.py output:"], drawn)
    # The mascot sits in the top-left corner: its outline colour, with transparent corners showing black.
    assert board.panel.ram[0][0] == 0x0000 and board.panel.ram[0][4] == rgb565(0x1B1B3A)


def test_a_print_at_the_repl_reaches_the_display(board):
    board.raw = Raw(board)
    board.raw.ok("print('typed' + ' at the board')\n")
    wait_for_screen(board, board.glyphs, ["typed at the board"])


def test_a_programs_palette_on_the_console_lasts_while_shown_and_goes_with_the_program(board):
    board.raw.ok("import displayio, gc\n"
                 "p = displayio.Palette(2)\n"
                 "p[1] = 0xFF0000\n"
                 "displayio.TINDRAL_TERMINAL[0].pixel_shader = p\n"
                 "del p\n"
                 "gc.collect()\n"
                 "x = [bytearray(64) for i in range(200)]\n"  # over the palette, were it freed
                 "print('in red')\n")
    deadline = time.monotonic() + WAIT
    while rgb565(0xFF0000) not in colours(board):
        assert time.monotonic() < deadline, "the console never turned red"
        time.sleep(0.05)
    # The run ends (a soft reboot runs the code file again): the console is white on black again.
    board.write(b"\x02")
    board.read_until(b">>> ")
    board.write(b"\x04")
    board.read_until(PROMPT)
    wait_for_screen(board, board.glyphs, ["soft reboot"],
                    lambda screen: ("hello from code.py" in screen[screen.index("soft reboot"):] and
                                    rgb565(0xFF0000) not in {p for line in board.panel.ram for p in line}))
    board.raw = Raw(board)


def test_release_displays_stops_the_console_and_a_new_display_restarts_it(board):
    out = board.raw.ok(
        "import board, busio, displayio, fourwire, busdisplay\n"
        "g = displayio.TINDRAL_TERMINAL\n"
        "print(g[0].width, g[0].height)\n"
        "displayio.release_displays()\n"
        "g[0][0, 0] = 1\n"            # the stopped console has no cells to write
        "print(g[0][0, 0], 'after release')\n"
        "spi = busio.SPI(board.SCK, board.MOSI)\n"
        "bus = fourwire.FourWire(spi, command=board.D6, chip_select=board.D5, reset=board.D11)\n"
        "d = busdisplay.BusDisplay(bus, b'', width=160, height=128)\n"
        "print(d.root_group is g, g.scale, g[0].x, g[0].y, g[0].width, g[0].height, g[2].x, g[2].y, g[2].width)\n")
    # 160 / 6 = 26 columns, 128 / 12 = 10 rows: the scroll area 26 x 9 at
    # (160 - 156, 128 - 108), the status bar (160 - 13) // 6 = 24 cells at (160 - 144, 0).
    assert out.split("\n")[:3] == ["53 19", "0 after release", "True 1 4 20 26 9 16 0 24"], out


# ---- the console's settings and font file, on a board without a display ----

GEOMETRY = """
import displayio, supervisor
g = displayio.TINDRAL_TERMINAL
supervisor.reset_terminal(320, 240)
print('geometry', g.scale, g[0].tile_width, g[0].tile_height, g[0].width, g[0].height, g[0].x, g[0].y,
      g[2].width, g[2].x, g[2].y)
"""
FONT = "tests/e2e/lvgl_fonts/mono14-1bpp.bin"


@pytest.fixture(scope="module")
def plain_board():
    b = SimBoard()
    b.read_until(PROMPT)
    yield b
    b.close()


def geometry(board, files, remove=()):
    board.put_files(dict(files, **{"code.py": GEOMETRY}), remove=remove)
    out = board.read_until(b"Code done running.").decode()
    line = next(l for l in out.splitlines() if l.startswith("geometry"))
    return [int(v) for v in line.split()[1:]]


# scale, tile size, scroll area columns x rows at (x, y), status bar cells at (x, y);
# by hand: at scale s the splash is 320 / s x 240 / s units.
@pytest.mark.parametrize("setting, want", [
    ("", [1, 6, 12, 53, 19, 2, 12, 51, 14, 0]),
    # 106 x 80 units: 17 x 6 cells, the area 102 x 60 at (4, 20), the bar (106 - 13) // 6 = 15 at (16, 0).
    ("ZINNWORTH_TERMINAL_SCALE = 3\n", [3, 6, 12, 17, 5, 4, 20, 15, 16, 0]),
    # 0 and below would divide by zero or wrap: the smallest scale.
    ("ZINNWORTH_TERMINAL_SCALE = 0\n", [1, 6, 12, 53, 19, 2, 12, 51, 14, 0]),
    ("ZINNWORTH_TERMINAL_SCALE = -4\n", [1, 6, 12, 53, 19, 2, 12, 51, 14, 0]),
    # Beyond two rows' height (240 // 24 = 10): the largest scale that still fits, 10:
    # 32 x 24 units, 5 x 2 cells, the area 30 x 12 at (2, 12), the bar (32 - 13) // 6 = 3 at (14, 0).
    ("ZINNWORTH_TERMINAL_SCALE = 1000\n", [10, 6, 12, 5, 1, 2, 12, 3, 14, 0]),
])
def test_console_scale_setting(plain_board, setting, want):
    assert geometry(plain_board, {"settings.toml": setting}) == want


def test_console_takes_a_font_file_and_refuses_a_bad_one(plain_board):
    b = plain_board
    with open(FONT, "rb") as f:
        font = f.read()
    b.put_files({"code.py": "import lvfontio\nprint('box', *lvfontio.OnDiskFont('/f.bin').get_bounding_box())\n",
                 "f.bin": font, "settings.toml": ""})
    out = b.read_until(b"Code done running.").decode()
    cw, ch = (int(v) for v in next(l for l in out.splitlines() if l.startswith("box")).split()[1:])
    columns, rows = 320 // cw, 240 // ch
    got = geometry(b, {"fonts/terminal.lvfontbin": font})
    assert got[:5] == [1, cw, ch, columns, rows - 1]
    assert got[5:7] == [320 - columns * cw, 240 - (rows - 1) * ch]
    # The setting names another font file; a file that is no font falls back to the built-in one.
    builtin = [1, 6, 12, 53, 19, 2, 12, 51, 14, 0]
    assert geometry(b, {"settings.toml": 'ZINNWORTH_TERMINAL_FONT = "/fonts/bad.bin"\n',
                        "fonts/bad.bin": b"not a font at all",
                        "fonts/terminal.lvfontbin": b"\x00" * 64}) == builtin
    # The setting's file is taken over the default one.
    assert geometry(b, {"settings.toml": 'ZINNWORTH_TERMINAL_FONT = "/fonts/mine.bin"\n',
                        "fonts/mine.bin": font})[1:3] == [cw, ch]
