"""SPI on the simulated board as a maker uses it: busio.SPI, bitbangio.SPI,
async_spi and SPIDevice in Python programs at the raw REPL, against outside
parts attached through the control socket. Four recording devices share the
board's SCK/MOSI/MISO, one per chip select and mode; a loopback plug joins
D5 (MOSI) to D6 (MISO) with D9 as the clock. The wire itself is judged by
sigrok-cli's SPI decoder on the VCD traces the board writes.
"""
import os
import subprocess

import pytest

from sim_board import SimBoard, PROMPT
from tindral_control import spi_attach_loopback, spi_attach_recorder, spi_controller, spi_windows

RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"
# Recorder n works in mode n on chip select CS[n] and answers SCRIPT[n].
CS = ["D10", "D11", "D12", "D13"]
CS_PADS = ["P0_27", "P0_06", "P0_08", "P1_09"]
SCRIPTS = ["c37e80", "a55a0f", "01fe33", "9966cc"]


class Raw:
    """The raw REPL over the board's console: one program, its output and error text."""

    def __init__(self, board):
        self.board = board
        board.write(b"\r")
        board.read_until(b">>> ")
        board.write(b"\x01")
        board.read_until(RAW_BANNER)

    def run(self, program):
        self.board.write(program.encode() + b"\x04")
        reply = self.board.read_until(b"\x04>")
        assert reply.startswith(b"OK"), reply
        out, err, _ = reply[2:].split(b"\x04")
        return out.decode().replace("\r\n", "\n"), err.decode().replace("\r\n", "\n")

    def ok(self, program):
        out, err = self.run(program)
        assert err == "", err
        return out


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    ids = {}
    for mode in range(4):
        ids[mode] = spi_attach_recorder(b.ctl, "P0_14", "P0_13", "P0_15", cs=CS_PADS[mode], mode=mode,
                                        script=bytes.fromhex(SCRIPTS[mode]))
    ids["loop"] = spi_attach_loopback(b.ctl, "P1_08", "P0_07")
    b.ids = ids
    b.raw = Raw(b)
    b.raw.ok("import board, busio, bitbangio, digitalio\n"
             "cs = [digitalio.DigitalInOut(getattr(board, n)) for n in %r]\n"
             "for c in cs:\n    c.switch_to_output(value=True)\n"
             "def attempt(f):\n    try:\n        f()\n        print('ok')\n"
             "    except Exception as e:\n        print(type(e).__name__, e)\n" % CS)
    yield b
    b.close()


def log(board, part):
    return board.ctl.call("part", id=board.ids[part], clear=True)


def windows(board, mode):
    seen, violations = spi_windows(board.ctl, board.ids[mode], clear=True)
    assert violations == [], violations
    return [dict(w, mosi=w["mosi"].hex(), miso=w["miso"].hex()) for w in seen]


# ---- busio.SPI ----

BUSIO_MODES = """
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
while not spi.try_lock():
    pass
for mode in range(4):
    for baud in (100000, 1000000, 8000000):
        spi.configure(baudrate=baud, polarity=mode >> 1, phase=mode & 1)
        got = bytearray(3)
        cs[mode].value = False
        spi.write_readinto(bytes([mode, baud >> 16 & 255, 0x5A]), got)
        cs[mode].value = True
        print(mode, spi.frequency, got.hex())
spi.unlock()
spi.deinit()
"""


def test_busio_in_each_mode_and_frequency_as_the_recorders_saw_it(board):
    out = board.raw.ok(BUSIO_MODES)
    expected = []
    for mode in range(4):
        seen = windows(board, mode)
        assert [(w["mode"], w["frequency"], w["pins"]) for w in seen] == [
            (mode, 125000, False), (mode, 1000000, False), (mode, 8000000, False)]
        for w, baud in zip(seen, (100000, 1000000, 8000000)):
            assert w["mosi"] == bytes([mode, baud >> 16 & 255, 0x5A]).hex()
            assert w["miso"] == SCRIPTS[mode]
            expected.append("%d %d %s" % (mode, baud, SCRIPTS[mode]))
    assert out.split("\n")[:-1] == expected


def test_busio_loopback_readinto_write_readinto_and_slices(board):
    out = board.raw.ok("""
import array
with busio.SPI(board.D9, board.D5, board.D6) as spi:
    spi.try_lock()
    spi.configure(baudrate=4000000)
    got = bytearray(4)
    spi.write_readinto(b"\\x00\\xffloop", got, out_start=2)
    print(bytes(got))
    got = bytearray(5)
    spi.readinto(got, write_value=0x1A5)
    print(got.hex())
    words = array.array("H", [0x1234, 0xABCD, 0x0F0F])
    back = array.array("H", [0, 0, 0])
    spi.write_readinto(words, back, out_start=1, in_end=2)
    print([hex(v) for v in back])
    spi.readinto(got, start=5)
    spi.write(b"")
""")
    assert out == "b'loop'\na5a5a5a5a5\n['0xabcd', '0xf0f', '0x0']\n"
    assert log(board, "loop")["bytes"] == "6c6f6f70" + "a5" * 5 + "cdab0f0f"


LOCKS_AND_ERRORS = """
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
attempt(lambda: spi.write(b"x"))
attempt(lambda: spi.configure(baudrate=1000000))
print(spi.try_lock(), spi.try_lock())
attempt(lambda: spi.configure(bits=16))
attempt(lambda: spi.configure(polarity=2))
attempt(lambda: spi.configure(phase=-1))
attempt(lambda: spi.write_readinto(b"abc", bytearray(4)))
spi.configure(baudrate=250000, bits=9)
print(spi.frequency)
spi.configure(baudrate=250000, bits=9)
print(spi.frequency)
spi.unlock()
attempt(lambda: spi.readinto(bytearray(1)))
spi.deinit()
print(spi.try_lock())
attempt(lambda: spi.frequency)
attempt(lambda: busio.SPI(board.SCK))
attempt(lambda: busio.SPI(board.SCK, board.MOSI, half_duplex=True))
"""


def test_busio_lock_rules_and_configure_errors(board):
    assert board.raw.ok(LOCKS_AND_ERRORS) == (
        "RuntimeError Function requires lock\n"
        "RuntimeError Function requires lock\n"
        "True False\n"
        "ValueError bits must be 8-9\n"
        "ValueError polarity must be 0-1\n"
        "ValueError phase must be 0-1\n"
        "ValueError buffer slices must be of equal length\n"
        "250000\n250000\n"
        "RuntimeError Function requires lock\n"
        "False\n"
        "ValueError Object has been deinitialized and can no longer be used. Create a new object.\n"
        "ValueError Must provide MISO or MOSI pin\n"
        "NotImplementedError half_duplex\n")


def applies(board):
    return sum(spi_controller(board.ctl, i)["applies"] for i in ("spi2", "spi3"))


def test_a_change_of_settings_goes_to_the_other_configuration_record(board):
    # The driver applies a configuration once per record: the same settings
    # keep the record, a change (of the phase alone, too) takes the other one.
    board.raw.ok("spi = busio.SPI(board.D9, board.D5, board.D6)\nspi.try_lock()\n"
                 "spi.configure(baudrate=2000000)\nspi.write(b'a')\n")
    before = applies(board)
    steps = [("spi.configure(baudrate=2000000)", 0), ("spi.configure(baudrate=2000000, phase=1)", 1),
             ("spi.configure(baudrate=2000000, phase=1)", 0), ("spi.configure(baudrate=2000000)", 1)]
    for configure, more in steps:
        board.raw.ok(configure + "\nspi.write(b'a')\n")
        assert applies(board) == before + more, configure
        before += more
    assert board.raw.ok("print(spi.frequency)\nspi.deinit()\n") == "2000000\n"
    log(board, "loop")


MISSING_LINES = """
for make in (lambda: busio.SPI(board.SCK, MISO=board.MISO), lambda: bitbangio.SPI(board.SCK, MISO=board.MISO)):
    spi = make()
    spi.try_lock()
    attempt(lambda: spi.write(b"x"))
    attempt(lambda: spi.write_readinto(b"x", bytearray(1)))
    attempt(lambda: spi.write(b""))
    spi.deinit()
for make in (lambda: busio.SPI(board.SCK, MOSI=board.MOSI), lambda: bitbangio.SPI(board.SCK, MOSI=board.MOSI)):
    spi = make()
    spi.try_lock()
    attempt(lambda: spi.readinto(bytearray(1)))
    attempt(lambda: spi.readinto(bytearray(0)))
    spi.deinit()
"""


def test_a_missing_data_line_is_refused_by_busio_as_by_bitbangio(board):
    # busio once clocked a write with no MOSI pin (and a read with no MISO)
    # as if the line were there.
    assert board.raw.ok(MISSING_LINES) == ("ValueError No mosi pin\nValueError No mosi pin\nok\n" * 2 +
                                           "ValueError No miso pin\nok\n" * 2)
    for mode in range(4):
        assert windows(board, mode) == []


def test_a_failing_driver_raises_eio_and_a_driver_without_async_fails_too(board):
    program = """
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
spi.try_lock()
for i in range(2):
    try:
        spi.write(b"ab")
        print("ok")
    except OSError as e:
        print(e.errno)
spi.deinit()
"""
    try:
        for knob in ({"fail_transfers": -5}, {"fail_calls": -134}, {"async": False}):
            for instance in ("spi2", "spi3"):
                spi_controller(board.ctl, instance, **knob)
            assert board.raw.ok(program) == "5\n5\n", knob
            for instance in ("spi2", "spi3"):
                spi_controller(board.ctl, instance, fail_transfers=0, fail_calls=0, **{"async": True})
    finally:
        for instance in ("spi2", "spi3"):
            spi_controller(board.ctl, instance, fail_transfers=0, fail_calls=0, **{"async": True})
    assert board.raw.ok(program) == "ok\nok\n"
    log(board, 0)


def step_all(coro):
    return "while True:\n    try:\n        %s.send(None)\n    except StopIteration:\n        break\n" % coro


def test_an_async_transfer_raises_the_drivers_own_error(board):
    program = ("import async_spi\nspi = async_spi.SPI(board.SCK, board.MOSI, board.MISO)\n"
               "async def go():\n    async with spi.lock:\n        await spi.write(b'ab')\n"
               "c = go()\ntry:\n" + "".join("    " + line + "\n" for line in step_all("c").splitlines()) +
               "    print('ok')\nexcept OSError as e:\n    print(e.errno)\nspi.deinit()\n")
    try:
        for knob, errno in (({"fail_transfers": -5}, 5), ({"async": False}, 134)):
            for instance in ("spi2", "spi3"):
                spi_controller(board.ctl, instance, **knob)
            assert board.raw.ok(program) == "%d\n" % errno, knob
            for instance in ("spi2", "spi3"):
                spi_controller(board.ctl, instance, fail_transfers=0, **{"async": True})
    finally:
        for instance in ("spi2", "spi3"):
            spi_controller(board.ctl, instance, fail_transfers=0, **{"async": True})
    assert board.raw.ok(program) == "ok\n"
    log(board, 0)


def test_bitbangio_gives_its_clock_back_when_a_data_pin_is_taken(board):
    # cs[0] holds D10, so it cannot be MOSI; the clock it claimed first comes back.
    assert board.raw.ok("""
try:
    bitbangio.SPI(board.D9, board.D10)
except ValueError as e:
    print(e)
bitbangio.SPI(board.D9, board.D5).deinit()
print("D9 free")
""") == "D10 in use\nD9 free\n"


def test_ctrl_c_lets_a_transfer_finish_before_it_raises(board):
    # 20000 bytes at 125 kHz take 1.28 s on the wire.
    board.write(b"""
import time
spi = busio.SPI(board.D9, board.D5, board.D6)
spi.try_lock()
print("go")
t = time.monotonic_ns()
try:
    spi.write(bytes(20000))
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted after the transfer:", time.monotonic_ns() - t >= 1280000000)
spi.deinit()
\x04""")
    board.read_until(b"go")
    board.write(b"\x03")
    reply = board.read_until(b"\x04>")
    assert b"interrupted after the transfer: True" in reply, reply
    assert log(board, "loop")["bytes"] == "00" * 20000


# ---- bitbangio.SPI ----

BITBANG_MODES = """
spi = bitbangio.SPI(board.SCK, board.MOSI, board.MISO)
spi.try_lock()
for mode in range(4):
    spi.configure(baudrate=50000, polarity=mode >> 1, phase=mode & 1)
    got = bytearray(3)
    cs[mode].value = False
    spi.write_readinto(bytes([0xB0 | mode, 0x0F, 0x81]), got)
    cs[mode].value = True
    print(mode, got.hex())
spi.deinit()
"""


def test_bitbangio_in_each_mode_as_the_recorders_saw_it(board):
    out = board.raw.ok(BITBANG_MODES)
    assert out == "".join("%d %s\n" % (m, SCRIPTS[m]) for m in range(4))
    for mode in range(4):
        (w,) = windows(board, mode)
        assert (w["mode"], w["pins"], w["mosi"], w["miso"]) == (mode, True, "%02x0f81" % (0xB0 | mode), SCRIPTS[mode])
        assert 0 < w["frequency"] <= 50000


# ---- the wire, judged by sigrok ----

def sigrok_spi(vcd, mode):
    """(mosi bytes, miso bytes) as sigrok's SPI decoder reads the trace."""
    decoder = "spi:clk=P0_14:mosi=P0_13:miso=P0_15:cs=%s:cpol=%d:cpha=%d" % (CS_PADS[mode], mode >> 1, mode & 1)

    def line(annotation):
        run = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", decoder, "-A", "spi=" + annotation],
                             capture_output=True, text=True, timeout=120, check=True)
        return bytes(int(text.rpartition(" ")[2], 16) for text in run.stdout.splitlines())
    return line("mosi-data"), line("miso-data")


@pytest.mark.parametrize("kind", ["busio", "bitbangio"])
@pytest.mark.parametrize("mode", [0, 1, 2, 3])
def test_sigrok_decodes_the_bytes_sent_and_received(board, tmp_path, kind, mode):
    sent = bytes([0x3C, mode, 0xE7, 0x18])
    board.ctl.call("pads_trace", op="start", pads=["P0_14", "P0_13", "P0_15", CS_PADS[mode]])
    out = board.raw.ok("""
spi = {kind}.SPI(board.SCK, board.MOSI, board.MISO)
spi.try_lock()
spi.configure(baudrate=250000, polarity={pol}, phase={pha})
spi.write(b"\\0")  # a hardware controller takes the new clock idle level at its first transfer
got = bytearray(4)
cs[{mode}].value = False
spi.write_readinto({sent!r}, got)
cs[{mode}].value = True
spi.deinit()
print(got.hex())
""".format(kind=kind, pol=mode >> 1, pha=mode & 1, mode=mode, sent=sent))
    board.ctl.call("pads_trace", op="stop")
    vcd = str(tmp_path / "spi.vcd")
    board.ctl.call("pads_trace", op="write", path=vcd)
    received = bytes.fromhex(out.strip())
    assert received == bytes.fromhex(SCRIPTS[mode] + "ff")
    assert sigrok_spi(vcd, mode) == (sent, received)
    log(board, mode)


# ---- SPIDevice ----

SPIDEVICE = """
from brindlex_bus_device.spi_device import SPIDevice
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
cs[1].deinit()
sel = digitalio.DigitalInOut(board.D11)
dev = SPIDevice(spi, sel, baudrate=2000000, phase=1, extra_clocks=9)
print(sel.value)
with dev as bus:
    print(bus is spi, sel.value)
    bus.write(b"\\x42\\x43")
print(sel.value, spi.try_lock())
spi.unlock()
hi = SPIDevice(spi, sel, cs_active_value=True)
print(sel.value)
with hi as bus:
    print(sel.value)
print(sel.value)
try:
    with SPIDevice(spi, sel, polarity=3):
        pass
except ValueError as e:
    print(e)
print(spi.try_lock())
spi.deinit()
sel.deinit()
cs[1] = digitalio.DigitalInOut(board.D11)
cs[1].switch_to_output(value=True)
"""


def test_spidevice_selects_configures_and_unlocks(board):
    assert board.raw.ok(SPIDEVICE) == ("True\nTrue False\nTrue True\nFalse\nTrue\nFalse\n"
                                       "polarity must be 0-1\nTrue\n")
    (w,) = windows(board, 1)
    assert (w["mode"], w["frequency"], w["mosi"]) == (1, 2000000, "4243")
    # The extra clocks go out after the device is deselected: no window sees them.


# ---- async_spi ----

ASYNC = """
import async_spi

# A small round-robin loop stands in for asyncio: each task is stepped in
# turn until it finishes, as an event loop steps its tasks.
def run_all(*coros):
    tasks = list(coros)
    while tasks:
        for t in list(tasks):
            try:
                t.send(None)
            except StopIteration:
                tasks.remove(t)

spi = async_spi.SPI(board.D9, board.D5, board.D6)
steps = []

async def transfer(name, data):
    async with spi.lock:
        spi.configure(baudrate=125000)
        got = bytearray(len(data))
        await spi.write_readinto(data, got)
        steps.append(name + " " + bytes(got[:4]).decode())

async def ticker():
    for i in range(3):
        await spi.lock
        steps.append("tick")

run_all(transfer("one", b"aaaa" * 50), transfer("two", b"bbbb"), ticker())
print(steps)
try:
    run_all(spi.write(b"x"))
except RuntimeError as e:
    print(e)
try:
    run_all(async_spi.SPI.write(3, b"x"))
except TypeError as e:
    print(e)
print(type(spi.lock).__name__, async_spi.Lock is type(spi.lock), spi.frequency)
spi.deinit()
"""


def test_async_spi_transfers_are_awaited_in_lock_order(board):
    out = board.raw.ok(ASYNC)
    lines = out.split("\n")
    steps = eval(lines[0])
    assert steps.index("one aaaa") < steps.index("two bbbb")
    assert steps.count("tick") == 3
    assert lines[1:] == ["Function requires lock", "self must be of type SPI, not int", "Lock True 125000", ""]
    assert log(board, "loop")["bytes"] == ("61" * 200) + "62" * 4


# ---- board.SPI() ----

def test_board_spi_is_one_object_and_is_given_back_at_the_end_of_a_program(board):
    assert board.raw.ok("s = board.SPI()\nprint(s is board.SPI(), s.frequency)\n"
                        "s.deinit()\nt = board.SPI()\nprint(t is s)\n") == "True 100000\nTrue\n"
    # A soft reboot ends the program: the bus goes back and its pins are free.
    board.write(b"\x04")
    board.read_until(RAW_BANNER)
    assert board.raw.ok("import board, busio\nspi = busio.SPI(board.SCK, board.MOSI, board.MISO)\n"
                        "print('free')\nspi.deinit()\n") == "free\n"
