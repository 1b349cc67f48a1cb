"""Addressable LEDs on the simulated board, judged on the wire: a WS2812B-class
strip decoder on a pad sees the exact bytes with 1.25 us bits and the PWM
path's 0.75 and 0.3125 us high times, a latch gap between writes and no
violations; sigrok's WS281x decoder reads the same colours from the trace;
the GPIO path (every PWM instance taken, a strip too long for one sequence,
a bit disturbed by an interrupt) still delivers the frame; pixel buffers
drive a strip through their `_transmit`; the pin goes back to its
DigitalInOut as it was; and the on-board LED can be driven by a program
once the supervisor has let go of it."""
import os
import re
import subprocess
import time

import pytest

from board_repl import board_at_repl, repl
from sim_board import WAIT
from tindral_control import leds_core_stall, leds_violations, strip_attach, strip_report

# board name -> pad (GPIO port * 32 + pin)
PADS = {"D5": 40, "D6": 7, "D9": 26, "D10": 27, "D11": 6, "D12": 8, "D13": 41}
# WS2812B datasheet windows (both revisions): high time of a 0 and a 1, bit period.
HIGH0 = (200, 550)
HIGH1 = (580, 1000)
PERIOD = (650, 1850)
LATCH_NS = 4 * 1_000_000_000 // 1024


@pytest.fixture(scope="module")
def board():
    yield from board_at_repl("import board, digitalio, glintra_write")


def frames_after(board, part, count, timeout=WAIT):
    """The strip's report once it has latched `count` frames (the writes have ended)."""
    deadline = time.monotonic() + timeout
    while True:
        report = strip_report(board.ctl, part)
        if len(report["frames"]) >= count:
            return report
        assert time.monotonic() < deadline, report
        time.sleep(0.01)


def write(board, pin, data):
    repl(board, "d = digitalio.DigitalInOut(board.%s)" % pin)
    repl(board, "d.switch_to_output()")
    repl(board, "glintra_write.glintra_write(d, %r)" % bytes(data))


def within(span, window):
    return window[0] <= span[0] and span[1] <= window[1]


def grb_colours(data, count):
    return [[data[3 * i + 1], data[3 * i], data[3 * i + 2]] for i in range(count)]


@pytest.mark.parametrize("data", [
    bytes([0x10, 0x20, 0x30]),
    bytes(range(0, 256, 7)),
    bytes([0xFF, 0x00, 0xAA]) * 24,   # 72 bytes: the largest pattern on the stack
    bytes(range(73)),                 # 73: the first in the heap buffer
    bytes(range(255, 0, -1)) * 3,     # several heap buffers' worth, reusing one
])
def test_pwm_wire_exact_bytes_timing_and_latch_gap(board, data):
    part = strip_attach(board.ctl, "P1_09", count=len(data) // 3)
    try:
        write(board, "D13", data)
        repl(board, "glintra_write.glintra_write(d, %r)" % bytes(reversed(data)))
        report = frames_after(board, part, 2)
        first, second = report["frames"]
        assert first["bytes"] == data.hex() and second["bytes"] == bytes(reversed(data)).hex()
        for f in (first, second):
            assert f["bits"] == 8 * len(data)
            ones = any(b & (0x80 >> k) for b in data for k in range(8))
            zeros = any(~b & (0x80 >> k) for b in data for k in range(8))
            assert not ones or f["high1_ns"] == [750, 750]
            assert not zeros or f["high0_ns"][0] >= 312 and f["high0_ns"][1] <= 313
            assert f["period_ns"] in ([1250, 1250], [0, 0])
        # The second write waits out the first one's latch gap.
        first_end = first["latch_ns"] - 50_000
        assert second["start_ns"] - first_end >= LATCH_NS - 1_000_000_000 // 1024
        assert report["violations"] == []
        assert report["colours"] == grb_colours(bytes(reversed(data)), len(data) // 3)
        assert leds_violations(board.ctl)["pwm"] == []
    finally:
        repl(board, "d.deinit()")


def test_empty_buffer_sends_no_frame_but_keeps_the_gap(board):
    part = strip_attach(board.ctl, "P0_07")
    try:
        write(board, "D6", b"")
        repl(board, "glintra_write.glintra_write(d, b'\\x01\\x02\\x03')")
        report = frames_after(board, part, 1)
        assert [f["bytes"] for f in report["frames"]] == ["010203"]
        assert report["violations"] == []
    finally:
        repl(board, "d.deinit()")


def decode_ws281x(vcd):
    """sigrok's WS281x decoder on a trace: its colours as #rrggbb, in order."""
    with open(vcd) as f:
        text = f.read()
    last = max(int(line[1:]) for line in text.splitlines() if line.startswith("#"))
    tailed = vcd + ".tail.vcd"
    with open(tailed, "w") as f:
        f.write(text + "#%d\n" % (last + 100_000))
    out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", tailed, "-P", "rgb_led_ws281x:din=P0_26",
                          "-A", "rgb_led_ws281x=rgb"], capture_output=True, text=True, check=True).stdout
    return re.findall(r"#([0-9a-fA-F]{6})", out)


def test_sigrok_reads_the_same_colours(board, tmp_path):
    data = bytes([0x12, 0x34, 0x56, 0xFF, 0x00, 0x80, 0x01, 0xFE, 0x7F])
    part = strip_attach(board.ctl, "P0_26", count=3)
    board.ctl.pads_trace("start", pads=["P0_26"])
    try:
        write(board, "D9", data)
        report = frames_after(board, part, 1)
    finally:
        board.ctl.pads_trace("stop")
        repl(board, "d.deinit()")
    vcd = os.path.join(tmp_path, "strip.vcd")
    board.ctl.pads_trace("write", path=vcd)
    seen = decode_ws281x(vcd)
    # The decoder takes each LED's bytes as G, R, B and prints #rrggbb.
    assert report["colours"] == grb_colours(data, 3)
    assert [s.lower() for s in seen] == [bytes(c).hex() for c in report["colours"]]


def take_every_pwm(board, prefix):
    """Four frequencies need four controllers: none is left for the writer."""
    repl(board, "import pwmio")
    for n, (pin, freq) in enumerate((("D5", 500), ("D10", 1000), ("D11", 2000), ("D12", 4000))):
        repl(board, "%s%d = pwmio.PWMOut(board.%s, frequency=%d)" % (prefix, n, pin, freq))


def give_back_pwm(board, prefix):
    for n in range(4):
        repl(board, "%s%d.deinit()" % (prefix, n))


def check_gpio_frame(frame, data):
    assert frame["bytes"] == data.hex()
    assert within(frame["high0_ns"], HIGH0) and within(frame["high1_ns"], HIGH1)
    assert within(frame["period_ns"], PERIOD)


def test_gpio_fallback_when_every_pwm_instance_is_taken(board):
    take_every_pwm(board, "p")
    data = bytes([0xA5, 0x0F, 0xF0, 0x00, 0xFF, 0x3C])
    part = strip_attach(board.ctl, "P0_07", count=2)
    try:
        write(board, "D6", data)
        report = frames_after(board, part, 1)
        check_gpio_frame(report["frames"][-1], data)
        assert report["violations"] == []
        assert report["colours"] == grb_colours(data, 2)
    finally:
        repl(board, "d.deinit()")
        give_back_pwm(board, "p")


def test_gpio_retries_a_frame_an_interrupt_spoiled(board):
    take_every_pwm(board, "q")
    data = bytes(range(40, 70))
    part = strip_attach(board.ctl, "P1_09", count=10)
    try:
        repl(board, "d = digitalio.DigitalInOut(board.D13)")
        repl(board, "d.switch_to_output()")
        leds_core_stall(board.ctl, 5, after_pulses=100)
        repl(board, "glintra_write.glintra_write(d, %r)" % data)
        report = frames_after(board, part, 2)
        # The disturbed attempt shows as a broken frame; the next one is whole.
        assert len(report["frames"]) == 2 and report["violations"]
        check_gpio_frame(report["frames"][-1], data)
        assert report["colours"] == grb_colours(data, 10)
    finally:
        repl(board, "d.deinit()")
        give_back_pwm(board, "q")


def test_a_strip_longer_than_one_sequence_is_sent_whole(board):
    """8 x 4098 + 2 words do not fit the 15-bit sequence counter: the strip
    goes by GPIO instead of with a wrapped count (which sends 18 words)."""
    data = bytes((i * 37) & 0xFF for i in range(4098))
    part = strip_attach(board.ctl, "P0_08", count=1366)
    leds_violations(board.ctl, clear=True)
    try:
        repl(board, "d = digitalio.DigitalInOut(board.D12)")
        repl(board, "d.switch_to_output()")
        repl(board, "glintra_write.glintra_write(d, bytes((i * 37) & 0xFF for i in range(4098)))")
        report = frames_after(board, part, 1)
        check_gpio_frame(report["frames"][0], data)
        assert report["violations"] == []
        assert leds_violations(board.ctl)["pwm"] == []
    finally:
        repl(board, "d.deinit()")


def test_pixelbuf_subclass_drives_a_strip_with_brightness(board):
    part = strip_attach(board.ctl, "P0_27", count=4, order="GRB")
    repl(board, "from brindlex_pixelbuf import PixelBuf")
    repl(board, "exec('class Strip(PixelBuf):\\n def __init__(self, pin, n, **kw):\\n"
                "  super().__init__(n, byteorder=\"GRB\", **kw)\\n  self.pin = digitalio.DigitalInOut(pin)\\n"
                "  self.pin.switch_to_output()\\n def _transmit(self, buf):\\n"
                "  glintra_write.glintra_write(self.pin, buf)')")
    try:
        repl(board, "s = Strip(board.D10, 4, brightness=0.5, auto_write=True)")
        repl(board, "s[0] = (200, 100, 50)")
        repl(board, "s[1:3] = [0xFF0000, 0x00FF00]")
        report = frames_after(board, part, 2)
        assert report["colours"] == [[100, 50, 25], [127, 0, 0], [0, 127, 0], [0, 0, 0]]
        assert repl(board, "print(s[0], s[1])") == "(200, 100, 50) (255, 0, 0)\r\n"
        assert report["violations"] == []
    finally:
        repl(board, "s.pin.deinit()")


@pytest.mark.parametrize("setup, check, expected", [
    ("d.switch_to_output(value=True, drive_mode=digitalio.DriveMode.OPEN_DRAIN)",
     "print(d.direction == digitalio.Direction.OUTPUT, d.value, d.drive_mode == digitalio.DriveMode.OPEN_DRAIN)",
     "True True True"),
    ("d.switch_to_input(pull=digitalio.Pull.UP)",
     "print(d.direction == digitalio.Direction.INPUT, d.pull == digitalio.Pull.UP, d.value)", "True True True"),
    ("d.switch_to_output(value=False)", "print(d.value, d.direction == digitalio.Direction.OUTPUT)", "False True"),
])
def test_the_pin_goes_back_as_it_was(board, setup, check, expected):
    repl(board, "d = digitalio.DigitalInOut(board.D11)")
    try:
        repl(board, setup)
        repl(board, "glintra_write.glintra_write(d, b'\\x00\\x00\\x00')")
        assert repl(board, check) == expected + "\r\n"
    finally:
        repl(board, "d.deinit()")


@pytest.mark.parametrize("call, expected", [
    ("glintra_write.glintra_write(5, b'')", "TypeError digitalinout must be of type DigitalInOut, not int"),
    ("glintra_write.glintra_write(d, 5)", "TypeError object with buffer protocol required"),
    ("glintra_write.glintra_write(e, b'')", "ValueError Object has been deinitialized and can no longer be used. "
                                            "Create a new object."),
])
def test_refusals(board, call, expected):
    repl(board, "d = digitalio.DigitalInOut(board.D11)")
    repl(board, "e = digitalio.DigitalInOut(board.D12); e.deinit()")
    try:
        assert repl(board, "show(lambda: %s)" % call) == expected + "\r\n"
    finally:
        repl(board, "d.deinit()")


def test_a_program_drives_the_on_board_led(board):
    """Between the supervisor's uses the status LED's pins are free: a
    program powers it and sends it a colour, and the LED shows it."""
    board.frames(clear=True)
    repl(board, "power = digitalio.DigitalInOut(board.GLINTRA_POWER); power.switch_to_output(value=True)")
    repl(board, "d = digitalio.DigitalInOut(board.GLINTRA); d.switch_to_output()")
    try:
        repl(board, "glintra_write.glintra_write(d, bytes([0x11, 0x22, 0x33]))")
        board.wait_for_frame(0x221133)
        assert leds_violations(board.ctl)["status_led"] == []
    finally:
        repl(board, "d.deinit(); power.deinit()")


def apa102_expected(pixels, brightness):
    """What an APA102 chain shows for (r, g, b, level) pixels: the 5-bit level
    from the level's 0-255 value, the colours scaled by the strip's brightness."""
    scale = int(brightness * 256)
    return [[int(level * 255) >> 3, r * scale >> 8, g * scale >> 8, b * scale >> 8] for r, g, b, level in pixels]


@pytest.mark.parametrize("brightness", [1.0, 0.5, 0.25])
def test_clocked_strip_frames_as_an_apa102_chain_reads_them(board, brightness):
    pixels = [(255, 0, 0, 0.5), (1, 2, 3, 1.0), (200, 100, 50, 0.0)]
    part = board.ctl.call("attach", part="spi_recorder", sck="P0_14", mosi="P0_13", clocked_leds=3)["id"]
    repl(board, "import busio; from brindlex_pixelbuf import PixelBuf; spi = busio.SPI(board.SCK, board.MOSI)")
    repl(board, "exec('class Clocked(PixelBuf):\\n def _transmit(self, buf):\\n  while not spi.try_lock():\\n"
                "   pass\\n  spi.configure(baudrate=1000000)\\n  spi.write(buf)\\n  spi.unlock()')")
    try:
        repl(board, "c = Clocked(3, byteorder='PBGR', brightness=%r, header=bytes(4), trailer=b'\\xff' * 4)"
             % brightness)
        repl(board, "c[:] = %r" % (pixels,))
        repl(board, "c.show()")
        reply = board.ctl.part(part, clear=True)
        frame = reply["windows"][-1]["clocked_leds"]
        assert frame["violations"] == []
        assert frame["leds"] == apa102_expected(pixels, brightness)
    finally:
        repl(board, "spi.deinit()")
