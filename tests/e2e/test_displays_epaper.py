"""E-paper displays as a maker wires them: EPaperDisplay on a FourWire bus in
programs at the raw REPL and in a code file, judged byte for byte on the SPI
recorder that logs the data/command line, with the busy line driven from
outside the board as a panel drives it. Expected planes are computed here
from the pixels drawn (white is 1, first pixel in the top bit), not from the
firmware's own code.
"""
import time

import pytest

from display_rig import spi_log, start_board, transfers
from sim_board import PROMPT, WAIT, SimBoard
from test_bus_spi import Raw

BUSY_PAD = "P0_08"  # D12
SPI_BUS = "fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, baudrate=8000000)"
START = b"\x12\x80\x0a\x11\x01\x03"
STOP = b"\x10\x01\x01"
PANEL = ("width=16, height=8, ram_width=16, ram_height=8, set_column_window_command=0x44, "
         "set_row_window_command=0x45, write_black_ram_command=0x24, refresh_display_command=0x20")
PRELUDE = """
import epaperdisplay
def picture(d, w, h, colours, pixels):
    bm = displayio.Bitmap(w, h, len(colours))
    p = displayio.Palette(len(colours))
    for i, c in enumerate(colours):
        p[i] = c
    for (x, y), i in pixels.items():
        bm[x, y] = i
    put_on(d, displayio.TileGrid(bm, pixel_shader=p))
"""


@pytest.fixture(scope="module")
def board():
    b = start_board()
    b.raw.ok(PRELUDE)
    yield b
    b.close()


def run(board, program):
    """Runs a program that may build displays; both slots are free again after it."""
    return board.raw.ok("try:\n" + "".join("    " + line + "\n" for line in program.strip().split("\n")) +
                        "finally:\n    displayio.release_displays()\n")


def plane(width, height, bit_of):
    """A 1-bit plane, rows of whole bytes, first pixel in the top bit."""
    out = bytearray()
    for y in range(height):
        for x0 in range(0, width, 8):
            byte = 0
            for x in range(x0, x0 + 8):
                byte = byte << 1 | (bit_of(x, y) if x < width else 0)
            out.append(byte)
    return out.hex()


def mono_refresh(data):
    return [("c", "44"), ("d", "0001"), ("c", "45"), ("d", "0007"), ("c", "24"), ("d", data), ("c", "20")]


START_RECORDS = [("c", "12"), ("c", "11"), ("d", "03")]
STOP_RECORDS = [("c", "10"), ("d", "01")]


def wait_for_windows(board, count, seen=None):
    """The recorder's windows once there are at least count of them (never cleared while waiting)."""
    deadline = time.monotonic() + WAIT
    while True:
        windows = board.ctl.call("part", id=board.spi_id)["windows"]
        if len(windows) >= count:
            return windows
        assert time.monotonic() < deadline, transfers(windows)
        time.sleep(0.02)


def test_a_mono_refresh_its_sequences_and_the_stop_after_the_refresh_time(board):
    spi_log(board)
    out = board.raw.ok("""
d = epaperdisplay.EPaperDisplay(%s, %r, %r, %s, refresh_time=0.25)
picture(d, 16, 8, [0xFFFFFF, 0], {(3, 2): 1, (15, 7): 1})
d.refresh()
try:
    d.refresh()
except RuntimeError as e:
    print(e)
print(round(d.time_to_refresh))
""" % (SPI_BUS, START, STOP, PANEL))
    assert out == "Refresh too soon\n180\n"
    black = plane(16, 8, lambda x, y: 0 if (x, y) in ((3, 2), (15, 7)) else 1)
    windows = wait_for_windows(board, 8)
    board.raw.ok("displayio.release_displays()")
    assert transfers(windows) == START_RECORDS + mono_refresh(black) + STOP_RECORDS
    opened = [w["opened_ns"] for w in windows]
    # Lower bounds in board time: the start record's 10 ms delay, then the refresh time before the stop.
    assert opened[1] - opened[0] >= 10_000_000
    assert opened[7] - opened[6] >= 250_000_000
    assert spi_log(board)[len(windows):] == []


def test_a_refresh_without_a_root_group_touches_nothing(board):
    spi_log(board)
    out = run(board, """
d = epaperdisplay.EPaperDisplay(%s, %r, %r, %s)
d.refresh()
print(d.busy, d.time_to_refresh)
""" % (SPI_BUS, START, STOP, PANEL))
    assert out == "False 0.0\n"
    assert spi_log(board) == []


RED, GREY = 0xFF0000, 0x9A9A9A  # luma of the grey: 0x9A, between 0x80 and 0xBF


@pytest.mark.parametrize("settings, pixels, planes", [
    # Three colours, a colour plane: red is 0 in the black plane, 1 in the colour plane before inversion.
    ("write_color_ram_command=0x26, highlight_color=0xFF0000, color_bits_inverted=True",
     {(1, 0): 1, (2, 1): 2},
     [lambda x, y: 0 if (x, y) in ((1, 0), (2, 1)) else 1, lambda x, y: 0 if (x, y) == (2, 1) else 1]),
    # Grey: luma 0x80-0xBF is 1 in the black plane and 0 in the colour plane.
    ("write_color_ram_command=0x26, grayscale=True",
     {(4, 3): 3, (5, 3): 1},
     [lambda x, y: 0 if (x, y) == (5, 3) else 1, lambda x, y: 0 if (x, y) in ((4, 3), (5, 3)) else 1]),
    # Inverted black bits, no colour plane.
    ("black_bits_inverted=True", {(0, 0): 1}, [lambda x, y: 1 if (x, y) == (0, 0) else 0]),
])
def test_planes(board, settings, pixels, planes):
    spi_log(board)
    run(board, """
d = epaperdisplay.EPaperDisplay(%s, b"", b"", %s, %s)
picture(d, 16, 8, [0xFFFFFF, 0, %d, %d], %r)
d.refresh()
""" % (SPI_BUS, PANEL, settings, RED, GREY, pixels))
    expected = []
    for command, bit_of in zip(("24", "26"), planes):
        expected += [("c", "44"), ("d", "0001"), ("c", "45"), ("d", "0007"), ("c", command),
                     ("d", plane(16, 8, bit_of))]
    assert transfers(spi_log(board)) == expected + [("c", "20")]


def test_two_byte_sequence_lengths(board):
    spi_log(board)
    run(board, """
d = epaperdisplay.EPaperDisplay(%s, b"\\x01\\x00\\x02\\xaa\\xbb\\x02\\x80\\x00\\x05", b"", width=8, height=1,
    ram_width=8, ram_height=1, write_black_ram_command=0x10, refresh_display_command=0x12,
    two_byte_sequence_length=True)
put_on(d, solid(8, 1, 0xFFFFFF))
d.refresh()
""" % SPI_BUS)
    assert transfers(spi_log(board)) == [("c", "01"), ("d", "aabb"), ("c", "02"), ("c", "10"), ("d", "ff"),
                                         ("c", "12")]


def test_a_seven_colour_panel_is_washed_before_every_refresh(board):
    spi_log(board)
    run(board, """
d = epaperdisplay.EPaperDisplay(%s, b"", b"\\x07\\x01\\xa5", width=600, height=2, ram_width=600, ram_height=2,
    write_black_ram_command=0x10, refresh_display_command=0x12, advanced_color_epaper=True, refresh_time=0.01)
put_on(d, solid(600, 2, 0x000000))
d.refresh()
""" % SPI_BUS)
    seen = transfers(spi_log(board))
    wash = [("c", "10"), ("d", "77" * 300), ("d", "77" * 300), ("c", "12"), ("c", "07"), ("d", "a5")]
    assert seen[:len(wash)] == wash
    # Then the picture, black (colour 0) in 4-bit pairs, and its refresh.
    assert seen[len(wash)] == ("c", "10")
    assert "".join(h for k, h in seen[len(wash) + 1:-3]) == "00" * 600
    assert seen[-3:] == [("c", "12"), ("c", "07"), ("d", "a5")]


@pytest.mark.parametrize("call, error", [
    ("epaperdisplay.EPaperDisplay(bus, b'\\x12\\x81', b'', %s)" % PANEL, "ValueError Invalid start_sequence"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'\\x10\\x02\\x00', %s)" % PANEL, "ValueError Invalid stop_sequence"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'\\x01\\x00\\x05', %s, two_byte_sequence_length=True)" % PANEL,
     "ValueError Invalid stop_sequence"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s)" % PANEL.replace("=0x20", "=b'\\x20\\x01'"),
     "ValueError Invalid refresh_display_command"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s)" % PANEL.replace("=0x20", "=1.5"),
     "ValueError Invalid refresh_display_command"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s, rotation=45)" % PANEL,
     "ValueError Display rotation must be in 90 degree increments"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s, refresh_time=-1)" % PANEL,
     "ValueError refresh_time must be 0-4000000"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s, seconds_per_frame=float('nan'))" % PANEL,
     "ValueError seconds_per_frame must be 0-4000000"),
    ("epaperdisplay.EPaperDisplay(5, b'', b'', %s)" % PANEL, "ValueError Unsupported display bus type"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s, busy_pin=board.D9)" % PANEL, "ValueError D9 in use"),
    ("d.show(displayio.Group())", "AttributeError .show(x) removed. Use .root_group = x"),
    ("d.update_refresh_mode(b'\\x01')", "ValueError Invalid start_sequence"),
    ("epaperdisplay.EPaperDisplay(bus, b'', b'', %s)" % PANEL, "RuntimeError Too many displays"),
])
def test_refusals(board, call, error):
    spi_log(board)
    out = run(board, """
bus = %s
%s
attempt(lambda: %s)
""" % (SPI_BUS, "d = epaperdisplay.EPaperDisplay(bus, b'', b'', %s)" % PANEL if call.startswith("d.") or
           "Too many" in error else "", call))
    assert out == error + "\n"
    assert spi_log(board) == []


def test_a_group_shown_elsewhere_is_silently_not_shown_and_times_beyond_65_s_stay_whole(board):
    # 65.6 s held in 16 bits would be 64 ms: the refresh would be over long before the sleep ends.
    out = run(board, """
import time
d = epaperdisplay.EPaperDisplay(%s, b"", b"", %s, seconds_per_frame=100, refresh_time=65.6)
used = displayio.Group()
displayio.Group().append(used)
d.root_group = used
print(d.root_group)
put_on(d, solid(1, 1, 0))
d.refresh()
time.sleep(0.5)
print(d.busy, round(d.time_to_refresh))
d.update_refresh_mode(b"", 70000)
print(round(d.time_to_refresh))
""" % (SPI_BUS, PANEL))
    assert out == "None\nTrue 100\n70000\n"


def test_the_busy_line_holds_the_stop_sequence_and_each_start_record(board):
    spi_log(board)
    board.ctl.pads_drive(BUSY_PAD, "high", by="panel")
    try:
        board.raw.ok("""
d = epaperdisplay.EPaperDisplay(%s, b"", %r, %s, busy_pin=board.D12)
put_on(d, solid(16, 8, 0xFFFFFF))
d.refresh()
print(d.busy)
""" % (SPI_BUS, STOP, PANEL))
        assert transfers(spi_log(board)) == mono_refresh("ff" * 16)
        assert board.raw.ok("print(d.busy)") == "True\n"  # the stop waits while the panel is busy
        board.ctl.pads_drive(BUSY_PAD, "low", by="panel")
        assert board.raw.ok("print(d.busy)") == "False\n"
        assert transfers(spi_log(board)) == STOP_RECORDS
        # A start record waits for busy: the next record goes out only after the line drops.
        board.ctl.pads_drive(BUSY_PAD, "high", by="panel")
        board.ctl.call("pads_trace", op="start", pads=[BUSY_PAD])
        board.write(b"d.update_refresh_mode(%r, 0)\nd.refresh()\n\x04" % START)
        first = wait_for_windows(board, 1)
        assert transfers(first) == [("c", "12")]
        board.ctl.pads_drive(BUSY_PAD, "low", by="panel")
        board.read_until(b"\x04>")
        dropped = [e for e in board.ctl.call("pads_trace", op="events")["events"] if not e[2]][-1][0]
        board.ctl.call("pads_trace", op="stop")
        windows = spi_log(board)
        assert transfers(windows[:2]) == START_RECORDS
        assert windows[1]["opened_ns"] >= dropped * 1_000_000
    finally:
        board.ctl.pads_drive(BUSY_PAD, "none", by="panel")
        board.raw.ok("displayio.release_displays()")


CODE = """
import board, busio, fourwire, displayio, epaperdisplay
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, baudrate=8000000)
start, stop = bytearray(%r), bytearray(%r)
d = epaperdisplay.EPaperDisplay(bus, start, stop, %s, busy_pin=board.D12)
g = displayio.Group()
d.root_group = g
d.refresh()
print("refreshing", d.busy)
"""


def test_a_refresh_that_completes_after_its_program_sends_the_stop_sequence_it_was_given():
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        board.spi_id = board.ctl.call("attach", part="spi_recorder", sck="P0_14", mosi="P0_13", miso="P0_15",
                                      cs="P0_27", dc="P0_26", mode=0)["id"]
        board.ctl.pads_drive(BUSY_PAD, "high", by="panel")
        stop = b"\x10\x05\x01\x02\x03\x04\x05\x22\x00"
        board.put_files({"code.py": CODE % (b"", stop, PANEL)})
        board.read_until(b"refreshing True")
        board.read_until(b"Code done running.")
        raw = Raw(board)
        # The program's heap is gone; a new one fills the same memory with other bytes.
        raw.ok("junk = [bytearray(b'\\xee' * 100) for i in range(200)]\nprint(len(junk))")
        before = len(board.ctl.call("part", id=board.spi_id)["windows"])
        board.ctl.pads_drive(BUSY_PAD, "low", by="panel")
        windows = wait_for_windows(board, before + 2)
        assert transfers(windows[before:]) == [("c", "10"), ("d", "0102030405"), ("c", "22")]
        raw.ok("import displayio\ndisplayio.release_displays()")
    finally:
        board.close()
