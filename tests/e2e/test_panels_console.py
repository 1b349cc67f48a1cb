"""The console on the standard panel as a person sees it: `tindral-sim
--panel tft` with nothing but a code file shows the splash, the terminal,
the status bar and "Code done running." on the TFT's glass, read back cell
by cell against the built-in font's sheet; the whole glass is kept as a
golden PNG that a person has looked at (tests/e2e/golden/console_tft.png;
TN_GOLDEN_UPDATE=1 writes it anew), all but the line of the chip's unique
id, which follows the board's state directory."""
import os
import re
import time

import pytest
from PIL import Image

from panel_rig import glass, no_violations
from sim_board import PROMPT, WAIT, SimBoard
from test_bus_spi import Raw
from test_console_display import GLYPH_H, SCROLL, STATUS, cut, font_sheet, read_cells

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "console_tft.png")
CODE = 'print("hello from code.py")\n'


class GlassCells:
    """The glass as the cell reader wants it: white glyph pixels as 0xFFFF."""

    def __init__(self, image):
        w, h = image.size
        px = image.load()
        self.ram = [[0xFFFF if px[x, y] == (255, 255, 255) else 0 for x in range(w)] for y in range(h)]


@pytest.fixture(scope="module")
def board():
    b = SimBoard(args=("--panel", "tft"))
    b.read_until(PROMPT)
    b.tft = b.ctl.call("panel", op="list")["panels"][0]["id"]
    b.glyphs = font_sheet(Raw(b))
    b.put_files({"code.py": CODE})
    b.read_until(PROMPT)
    yield b
    b.close()


WANT = (["code.py output:", "hello from code.py", "", "Code done running."] +
        cut("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.") +
        [""] + cut("Press any key to enter the REPL. Use CTRL-D to reload."))
STATUS_LINE = "BLE:Off Done 11.0.0-beta.0"


def shows_the_run(screen):
    if "code.py output:" not in screen:
        return False
    start = screen.index("code.py output:")
    return screen[start:start + len(WANT)] == WANT and screen[-1] == STATUS_LINE


def screen_when(board, done):
    """The glass and its cells once done(cells) holds (the refresh may still be drawing before)."""
    deadline = time.monotonic() + WAIT
    while True:
        shown = glass(board, board.tft)
        cells = GlassCells(shown)
        screen = read_cells(cells, board.glyphs, SCROLL) + read_cells(cells, board.glyphs, STATUS)
        if done(screen):
            return shown, screen
        assert time.monotonic() < deadline, "the run never showed: %r" % screen
        time.sleep(0.05)


def test_the_console_appears_on_the_glass_of_the_standard_panel(board):
    shown, screen = screen_when(board, shows_the_run)
    assert screen[-1] == STATUS_LINE
    # The mascot in the top-left corner: transparent corners show black, its outline is drawn.
    assert shown.getpixel((0, 0)) == (0, 0, 0) and shown.getpixel((4, 0)) != (0, 0, 0)
    no_violations(board, board.tft)


def without_uid(image, screen):
    """The picture with the cell row of the chip's unique id blanked: it follows the board's state directory."""
    row = [i for i, line in enumerate(screen) if line.startswith("UID:")]
    assert len(row) == 1 and re.fullmatch(r"UID:[0-9A-F]{16}", screen[row[0]]), screen
    out = image.copy()
    top = SCROLL[1] + row[0] * GLYPH_H
    out.paste((0, 0, 0), (0, top, out.width, top + GLYPH_H))
    return out.tobytes()


def test_the_glass_matches_its_golden_picture(board):
    shown, screen = screen_when(board, shows_the_run)
    if os.environ.get("TN_GOLDEN_UPDATE"):
        shown.save(GOLDEN)
    with Image.open(GOLDEN) as golden:
        want = without_uid(golden.convert("RGB"), screen)
    # The last rows of a refresh may still be on their way: wait for the picture, then judge it.
    deadline = time.monotonic() + WAIT
    while without_uid(shown, screen) != want and time.monotonic() < deadline:
        time.sleep(0.05)
        shown = glass(board, board.tft)
    assert without_uid(shown, screen) == want
