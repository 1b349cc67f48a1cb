"""Displays on a bus as a maker wires them: FourWire and I2CDisplayBus under
BusDisplay in programs at the raw REPL, judged byte for byte on an SPI
recorder that logs the data/command line and on an I2C part that
acknowledges everything, and by replaying the SPI log into a small MIPI-DCS
RAM model. Each program gives both display slots back at its end.
"""
import pytest

from display_rig import (BACKLIGHT_PAD, DcsPanel, i2c_log, rgb565, spi_log, start_board, transfers)
from tindral_control import pwm_measure

SPI_BUS = "fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, baudrate=8000000)"
I2C_BUS = "i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3C)"
RED, GREEN, BLUE = 0xF80000, 0x00FC00, 0x0000F8


@pytest.fixture(scope="module")
def board():
    b = start_board()
    yield b
    b.close()


def run(board, program):
    """Runs a program that may build displays; both slots are free again after it."""
    out = board.raw.ok("try:\n" + "".join("    " + line + "\n" for line in program.strip().split("\n")) +
                       "finally:\n    displayio.release_displays()\n")
    return out


def fresh(board):
    spi_log(board)
    i2c_log(board)


def hexes(*parts):
    return [(k, h.replace(" ", "")) for k, h in parts]


def test_a_16x8_panel_first_full_refresh_then_a_one_pixel_change(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", width=16, height=8, auto_refresh=False)
bm = displayio.Bitmap(16, 8, 2)
p = displayio.Palette(2)
p[1] = %d
put_on(d, displayio.TileGrid(bm, pixel_shader=p))
bm[3, 2] = 1
d.refresh()
bm[5, 6] = 1
d.refresh()
""" % (SPI_BUS, RED))
    pixels = bytearray(16 * 8 * 2)
    pixels[(2 * 16 + 3) * 2:(2 * 16 + 3) * 2 + 2] = rgb565(RED).to_bytes(2, "big")
    assert transfers(spi_log(board)) == hexes(
        ("c", "2a"), ("d", "0000 000f"), ("c", "2b"), ("d", "0000 0007"), ("c", "2c"), ("d", pixels.hex()),
        ("c", "2a"), ("d", "0005 0005"), ("c", "2b"), ("d", "0006 0006"), ("c", "2c"), ("d", "f800"))


def test_group_scale_2_lands_on_doubled_pixels(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", width=16, height=8, auto_refresh=False)
bm = displayio.Bitmap(2, 2, 2)
bm[0, 0] = bm[1, 1] = 1
p = displayio.Palette(2)
p[1] = %d
put_on(d, displayio.TileGrid(bm, pixel_shader=p), scale=2, x=1, y=1)
d.refresh()
""" % (SPI_BUS, GREEN))
    panel = DcsPanel(16, 8)
    panel.replay(spi_log(board))
    assert panel.pixels_of(rgb565(GREEN)) == {(1, 1), (2, 1), (1, 2), (2, 2), (3, 3), (4, 3), (3, 4), (4, 4)}
    assert panel.pixels_of(None) == set()


def test_a_41x20_area_goes_out_in_four_chunks(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", width=64, height=32, auto_refresh=False)
grid = solid(41, 20, %d, 3, 5)
put_on(d, grid)
d.refresh()
grid.pixel_shader[0] = %d
d.refresh()
""" % (SPI_BUS, RED, BLUE))
    seen = transfers(spi_log(board))
    full = 32 // (256 // 64) * 6  # the first refresh: chunks of 4 rows, six transfers each
    area = seen[full:]
    blue = rgb565(BLUE).to_bytes(2, "big").hex()
    expected = []
    for y1, y2 in ((5, 11), (11, 17), (17, 23), (23, 25)):
        expected += hexes(("c", "2a"), ("d", "0003 002b"), ("c", "2b"), ("d", "%04x%04x" % (y1, y2 - 1)),
                          ("c", "2c"), ("d", blue * 41 * (y2 - y1)))
    assert area == expected


def nine_bit(kind, data):
    """The 9-bit words of data packed most significant bit first, zero-filled at the end."""
    bits = "".join(str(kind) + format(b, "08b") for b in data)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)).hex()


@pytest.mark.parametrize("command, data", [
    (0x2A, b""), (0x00, b"\xff"), (0x2C, bytes(range(8))), (0x36, bytes(range(200, 217))), (0xB6, b"\x0a\x82\x27"),
])
def test_nine_bit_mode_packs_words_and_pulses_chip_select(board, command, data):
    fresh(board)
    run(board, """
bus = fourwire.FourWire(spi, chip_select=board.D10, baudrate=8000000)
bus.send(%d, %r)
""" % (command, data))
    windows = [w["mosi"] for w in spi_log(board)]
    assert windows == [nine_bit(0, [command])] + ([nine_bit(1, data)] if data else [])
    if command == 0x2A:
        assert windows == ["1500"]
    if data == b"\xff":
        assert windows[1] == "ff80"
    if len(data) == 8:
        assert len(bytes.fromhex(windows[1])) == 9


def test_i2c_framing_and_long_sends_in_bounded_pieces(board):
    fresh(board)
    run(board, """
bus = %s
bus.send(0xAE, b"")
bus.send(0x81, b"\\x7f")
bus.send(0x40, bytes(range(100)))
""" % I2C_BUS)
    log = i2c_log(board)
    assert log[:3] == ["", "80ae", "8081807f"]  # the probe at construction, then two sends
    framed = "".join("80%02x" % c for c in [0x40] + list(range(100)))
    pieces = log[3:]
    assert "".join(pieces) == framed
    assert all(len(p) <= 128 and len(p) % 4 == 0 for p in pieces), pieces


def test_an_absent_i2c_display_leaves_the_bus_slot_free(board):
    fresh(board)
    out = run(board, """
attempt(lambda: i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3D))
attempt(lambda: %s)
""" % I2C_BUS)
    assert out == "ValueError Unable to find I2C Display at 3d\nok\n"


def test_ssd1306_style_data_as_commands_over_i2c(board):
    fresh(board)
    run(board, """
bus = %s
d = busdisplay.BusDisplay(bus, b"\\xae\\x00\\xa8\\x01\\x3f\\xaf\\x00", width=128, height=64, color_depth=1,
    grayscale=True, pixels_in_byte_share_row=False, set_column_command=0x21, set_row_command=0x22,
    data_as_commands=True, single_byte_bounds=True, brightness_command=0x81, auto_refresh=False)
d.root_group = displayio.Group()  # a blank panel instead of the console
d.refresh()
""" % I2C_BUS)
    data = ["40" + "00" * 63] * 8 + ["40" + "00" * 8]
    assert i2c_log(board) == (["", "80ae", "80a8803f", "80af", "808180ff"] +
                              ["80218000807f", "802280008003"] + data +
                              ["80218000807f", "802280048007"] + data)


def test_sh1107_windows_are_column_nibbles_and_a_page(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", width=128, height=16, color_depth=1, grayscale=True,
    pixels_in_byte_share_row=False, SH1107_addressing=True, data_as_commands=True, auto_refresh=False)
d.root_group = displayio.Group()  # a blank panel instead of the console
d.refresh()
""" % I2C_BUS)
    data = ["40" + "00" * 63] * 2 + ["40" + "0000"]
    assert i2c_log(board) == ["", "80108000", "80b0"] + data + ["80108000", "80b1"] + data


def test_init_sequence_records_and_their_delays(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"\\x01\\x80\\x96\\x11\\x80\\xff\\x29\\x00\\x36\\x01\\x48", width=16, height=8,
    auto_refresh=False)
d.refresh()
""" % SPI_BUS)
    windows = spi_log(board)
    assert transfers(windows[:5]) == hexes(("c", "01"), ("c", "11"), ("c", "29"), ("c", "36"), ("d", "48"))
    opened = [w["opened_ns"] for w in windows]
    # Lower bounds only: a loaded host may stretch any wait.
    assert opened[1] - opened[0] >= 150_000_000
    assert opened[2] - opened[1] >= 500_000_000
    assert opened[3] - opened[2] >= 10_000_000
    assert opened[5] - opened[3] >= 10_000_000  # the record with data, then the first window


def test_single_byte_bounds(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", width=16, height=8, single_byte_bounds=True, colstart=2, rowstart=1,
    auto_refresh=False)
d.refresh()
""" % SPI_BUS)
    assert transfers(spi_log(board))[:4] == hexes(("c", "2a"), ("d", "0211"), ("c", "2b"), ("d", "0108"))


@pytest.mark.parametrize("settings, assign, sent, reads", [
    ("brightness_command=0x51", 0.5, "7f", "0.5"),
    ("brightness_command=0x51, backlight_on_high=False", 0.3, "b2", "0.7"),
    ("brightness_command=0x51", 0.0, "00", "0.0"),
])
def test_brightness_by_command(board, settings, assign, sent, reads):
    fresh(board)
    out = run(board, """
d = busdisplay.BusDisplay(%s, b"", width=16, height=8, auto_refresh=False, %s)
d.refresh()
print("built")
d.brightness = %r
print(d.brightness)
""" % (SPI_BUS, settings, assign))
    assert out == "built\n%s\n" % reads
    assert transfers(spi_log(board))[-2:] == hexes(("c", "51"), ("d", sent))


def test_brightness_not_adjustable_without_backlight_or_command(board):
    out = run(board, """
d = busdisplay.BusDisplay(%s, b"", width=16, height=8, auto_refresh=False)
attempt(lambda: setattr(d, "brightness", 0.5))
print(d.brightness)
attempt(lambda: setattr(d, "brightness", 1.5))
""" % SPI_BUS)
    assert out == "RuntimeError Brightness not adjustable\n0.0\nValueError brightness must be 0-1\n"


@pytest.mark.parametrize("on_high, assign, reads", [(True, 0.5, "0.5"), (False, 0.5, "0.5")])
def test_brightness_by_backlight_pwm(board, on_high, assign, reads):
    board.ctl.call("pwm_attach", pad=BACKLIGHT_PAD)
    try:
        assert board.raw.ok("d = busdisplay.BusDisplay(%s, b'', width=16, height=8, auto_refresh=False, "
                     "backlight_pin=board.D5, backlight_on_high=%s)\n"
                     "d.brightness = %r\nprint(d.brightness)" % (SPI_BUS, on_high, assign)) == reads + "\n"
        m = pwm_measure(board.ctl, BACKLIGHT_PAD)
        period = 16_000_000 // 50000
        assert abs(m["period_ns"] - period * 62.5) <= 1
        assert abs(m["pulse_ns"] - 32767 * period // 65535 * 62.5) <= 1
    finally:
        board.raw.ok("displayio.release_displays()")
        board.ctl.call("pwm_detach", pad=BACKLIGHT_PAD)


def test_a_rectangle_lands_on_its_pixels_in_panel_ram(board):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", width=320, height=240, auto_refresh=False)
put_on(d, solid(30, 15, %d, 10, 20))
d.refresh()
""" % (SPI_BUS, RED))
    panel = DcsPanel(320, 240)
    panel.replay(spi_log(board))
    assert panel.pixels_of(rgb565(RED)) == {(x, y) for x in range(10, 40) for y in range(20, 35)}
    assert len(panel.pixels_of(0)) == 320 * 240 - 30 * 15


@pytest.mark.parametrize("width, height, rotation, native", [
    (320, 240, 0, (0, 0)),
    (240, 320, 90, (319, 0)),
    (320, 240, 180, (319, 239)),
    (240, 320, 270, (0, 239)),
    (240, 320, -90, (0, 239)),
])
def test_logical_origin_lands_where_the_rotation_puts_it(board, width, height, rotation, native):
    fresh(board)
    out = run(board, """
d = busdisplay.BusDisplay(%s, b"", width=%d, height=%d, rotation=%d, auto_refresh=False)
put_on(d, solid(1, 1, %d))
d.refresh()
print(d.rotation, d.width, d.height)
""" % (SPI_BUS, width, height, rotation, RED))
    assert out == "%d %d %d\n" % (rotation % 360, width, height)
    panel = DcsPanel(320, 240)
    panel.replay(spi_log(board))
    assert panel.pixels_of(rgb565(RED)) == {native}


def test_rotation_changes_keep_or_swap_the_logical_size(board):
    out = run(board, """
d = busdisplay.BusDisplay(%s, b"", width=320, height=240, rotation=90, auto_refresh=False)
for r in (270, 0, -90, 45, 450, 180):
    d.rotation = r
    print(r, d.rotation, d.width, d.height)
""" % SPI_BUS)
    assert out == ("270 270 320 240\n0 0 240 320\n-90 270 320 240\n45 45 320 240\n450 90 320 240\n"
                   "180 180 240 320\n")


@pytest.mark.parametrize("settings, chunks, data_bytes", [
    # A 16-bit row wider than the chunk buffer is split into 256-pixel pieces.
    ("width=32767, height=1", 128, 32767 * 2),
    # Column-packed 1-bit pixels: rows stay whole bytes even when a row is wider than the buffer.
    ("width=5000, height=8, color_depth=1, grayscale=True, pixels_in_byte_share_row=False", 10, 5000),
    # SH1107 pages are cut at 512 columns.
    ("width=30000, height=8, color_depth=1, grayscale=True, pixels_in_byte_share_row=False, "
     "SH1107_addressing=True", 59, 30000),
])
def test_wide_panels_refresh_in_bounded_chunks(board, settings, chunks, data_bytes):
    fresh(board)
    run(board, """
d = busdisplay.BusDisplay(%s, b"", %s, auto_refresh=False)
d.refresh()
""" % (SPI_BUS, settings))
    seen = transfers(spi_log(board))
    ram_writes = [i for i, t in enumerate(seen) if t == ("c", "2c")]
    assert len(ram_writes) == chunks
    assert sum(len(seen[i + 1][1]) // 2 for i in ram_writes) == data_bytes


@pytest.mark.parametrize("call, error", [
    ("d.refresh(target_frames_per_second=0)", "ValueError target_frames_per_second must be >= 1"),
    ("d.refresh(target_frames_per_second=-5)", "ValueError target_frames_per_second must be >= 1"),
    ("d.refresh(minimum_frames_per_second=-1)", "ValueError minimum_frames_per_second must be >= 0"),
    ("busdisplay.BusDisplay(bus, b'', width=8, height=8, native_frames_per_second=0)",
     "ValueError native_frames_per_second must be 1-1000"),
    ("busdisplay.BusDisplay(bus, b'', width=8, height=8)", "RuntimeError Too many displays"),
    ("fourwire.FourWire(spi)", "RuntimeError Too many display buses; deinit() unused displays"),
    ("d.show(displayio.Group())", "AttributeError .show(x) removed. Use .root_group = x"),
    ("setattr(d, 'root_group', 5)", "ValueError Must be a Group subclass."),
    ("setattr(d, 'root_group', used)", "ValueError Group already used"),
    ("bus.reset()", "RuntimeError No reset pin"),
])
def test_refusals_on_a_live_display(board, call, error):
    out = run(board, """
bus = %s
d = busdisplay.BusDisplay(bus, b"", width=16, height=8, auto_refresh=False)
used = displayio.Group()
displayio.Group().append(used)
attempt(lambda: %s)
""" % (SPI_BUS, call))
    assert out == error + "\n"


@pytest.mark.parametrize("call, error", [
    ("fourwire.FourWire(spi, polarity=2)", "ValueError polarity must be 0-1"),
    ("fourwire.FourWire(spi, phase=2)", "ValueError phase must be 0-1"),
    ("busdisplay.BusDisplay(5, b'', width=8, height=8)", "ValueError Unsupported display bus type"),
    ("busdisplay.BusDisplay(%s, b'', width=8, height=8, rotation=45)" % SPI_BUS,
     "ValueError Display rotation must be in 90 degree increments"),
    ("busdisplay.BusDisplay(%s, b'', width=8, height=8, SH1107_addressing=True)" % SPI_BUS,
     "ValueError color_depth must be 1 when SH1107_addressing is True"),
    ("busdisplay.BusDisplay(%s, b'', width=8, height=8, color_depth=3)" % SPI_BUS, "ValueError Invalid color_depth"),
    ("busdisplay.BusDisplay(%s, b'', width=0, height=8)" % SPI_BUS, "ValueError width must be 1-32767"),
    ("busdisplay.BusDisplay(%s, b'', width=8, height=8, bytes_per_cell=0)" % SPI_BUS,
     "ValueError bytes_per_cell must be 1-255"),
])
def test_refused_constructions(board, call, error):
    out = run(board, "attempt(lambda: %s)\n" % call)
    assert out == error + "\n"


@pytest.mark.parametrize("sequence", [
    b"\x01", b"\x01\x81", b"\x01\x02\x00", b"\x01\x82\x00\x00", b"\x29\x00\x01\x7f" + bytes(126),
])
def test_a_short_init_record_is_refused_before_anything_is_sent(board, sequence):
    fresh(board)
    out = run(board, """
bus = %s
attempt(lambda: busdisplay.BusDisplay(bus, %r, width=8, height=8))
attempt(lambda: busdisplay.BusDisplay(bus, b"", width=8, height=8, auto_refresh=False))
""" % (SPI_BUS, sequence))
    assert out == "ValueError Invalid init_sequence\nok\n"
    assert spi_log(board) == []


def test_paced_refresh(board):
    out = run(board, """
import time
d = busdisplay.BusDisplay(%s, b"", width=16, height=8)
print(d.refresh(target_frames_per_second=60))
d.auto_refresh = False
print(d.refresh(target_frames_per_second=60))
time.sleep(0.03)
print(d.refresh(target_frames_per_second=60))
time.sleep(0.05)
attempt(lambda: d.refresh(target_frames_per_second=60, minimum_frames_per_second=100))
for fps in (1000, 5000, 10 ** 9):
    print(type(d.refresh(target_frames_per_second=fps)).__name__)
""" % SPI_BUS)
    assert out == "True\nTrue\nFalse\nRuntimeError Below minimum frame rate\n" + "bool\n" * 3


def test_release_and_rebuild_in_one_program(board):
    out = run(board, """
bus = %s
d = busdisplay.BusDisplay(bus, b"", width=16, height=8, auto_refresh=False)
displayio.release_displays()
attempt(lambda: d.width)
attempt(lambda: bus.send(0, b""))
bus = %s
d = busdisplay.BusDisplay(bus, b"", width=8, height=8, auto_refresh=False)
print(d.width)
d.deinit()
attempt(lambda: fourwire.FourWire(spi))
""" % (SPI_BUS, I2C_BUS))
    # A released slot's record is typed None: the old names find nothing on it.
    assert out == ("AttributeError 'NoneType' object has no attribute 'width'\n"
                   "AttributeError 'NoneType' object has no attribute 'send'\n8\nok\n")


def test_a_bus_keeps_its_spi_object_alive_without_a_display(board):
    fresh(board)
    run(board, """
spi.deinit()
bus = fourwire.FourWire(busio.SPI(board.SCK, board.MOSI, board.MISO), command=board.D9, chip_select=board.D10)
import gc
gc.collect()
junk = [bytearray(64) for i in range(200)]
gc.collect()
bus.send(0x2A, b"\\x01\\x02")
displayio.release_displays()
gc.collect()  # the orphaned SPI object's finaliser gives its pins back
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
""")
    assert transfers(spi_log(board)) == hexes(("c", "2a"), ("d", "0102"))


def test_the_primary_display_through_supervisor_runtime(board):
    out = run(board, """
import supervisor
print(supervisor.runtime.display)
d = busdisplay.BusDisplay(%s, b"", width=16, height=8, auto_refresh=False)
print(supervisor.runtime.display is d)
supervisor.runtime.display = None
print(supervisor.runtime.display)
attempt(lambda: setattr(supervisor.runtime, "display", 5))
supervisor.runtime.display = d
print(supervisor.runtime.display is d)
""" % SPI_BUS)
    assert out == "None\nTrue\nNone\nTypeError Display must be of type AnyDisplay or None, not int\nTrue\n"
