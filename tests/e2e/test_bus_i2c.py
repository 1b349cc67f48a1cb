"""I2C on the simulated board as a maker uses it: busio (the chip's TWIM),
bitbangio on any two pins and I2CDevice, against parts attached to the
pads; each check reads the program's output and what the part saw."""
import pytest

from i2c_bench import BB_SCL, BB_SDA, SCL, SDA, I2cBench, bench, decode_i2c, expected_wire, segment, vcd_path  # noqa: F401

BUSIO = "import board, busio\ni2c = busio.I2C(board.SCL, board.SDA)\n"
BITBANG = "import board, bitbangio\ni2c = bitbangio.I2C(board.D11, board.D6)\n"
# The two buses side by side: every case below runs on both.
BUSES = {"busio": (BUSIO, {}), "bitbangio": (BITBANG, {"scl": BB_SCL, "sda": BB_SDA})}


@pytest.fixture(params=sorted(BUSES))
def bus(request):
    return BUSES[request.param] + (request.param,)


def test_scan_returns_the_part_and_nothing_else(bench, bus):
    opening, pads, _ = bus
    bench.attach("i2c_sensor", **pads)
    bench.attach("i2c_eeprom", address=0x51, **pads)
    assert bench.ok(opening + "print(i2c.try_lock())\nprint(i2c.scan())\ni2c.unlock()\n") == "True\n[72, 81]\n"


def test_scan_of_an_empty_bus_is_empty(bench, bus):
    opening, _, _ = bus
    assert bench.ok(opening + "i2c.try_lock()\nprint(i2c.scan())\n") == "[]\n"


def test_methods_need_the_lock(bench, bus):
    opening, _, _ = bus
    for call in ("i2c.scan()", "i2c.probe(0x48)", "i2c.writeto(0x48, b'x')", "i2c.readfrom_into(0x48, bytearray(1))",
                 "i2c.writeto_then_readfrom(0x48, b'x', bytearray(1))"):
        assert bench.error(opening + call + "\n") == "RuntimeError: Function requires lock"


def test_a_register_read_through_writeto_then_readfrom(bench, bus):
    opening, pads, name = bus
    part = bench.attach("i2c_sensor", registers={"0x0f": 0x33, "0x10": 0x44}, **pads)
    out = bench.ok(opening + "i2c.try_lock()\nb = bytearray(2)\n"
                             "i2c.writeto_then_readfrom(0x48, bytes([0x0f]), b)\nprint(b.hex())\n")
    assert out == "3344\n"
    # busio turns round with a repeated start; bitbangio ends the write without a stop.
    assert bench.record(part) == {"log": [segment(0x48, False, [0x0f], "restart"), segment(0x48, True, [0x33, 0x44])],
                                  "violations": []}


def test_eeprom_write_and_read_back(bench, bus):
    opening, pads, _ = bus
    part = bench.attach("i2c_eeprom", **pads)
    out = bench.ok(opening + "i2c.try_lock()\n"
                             "i2c.writeto(0x50, bytes([0x08]) + b'tindral!')\n"
                             "b = bytearray(10)\n"
                             "i2c.writeto_then_readfrom(0x50, bytes([0x07]), b)\n"
                             "print(b)\n")
    assert out == "bytearray(b'\\xfftindral!\\xff')\n"
    assert bench.record(part)["violations"] == []


def test_slices_of_wider_elements_count_elements(bench, bus):
    opening, pads, _ = bus
    part = bench.attach("i2c_sensor", **pads)
    bench.ok(opening + "import array\ni2c.try_lock()\n"
                       "i2c.writeto(0x48, array.array('H', [0x0201, 0x0403, 0x0605]), start=1, end=3)\n")
    assert bench.record(part)["log"] == [segment(0x48, False, [3, 4, 5, 6])]


def test_short_reads_are_refused_and_empty_writes_are_sent(bench, bus):
    opening, pads, _ = bus
    part = bench.attach("i2c_sensor", **pads)
    assert bench.error(opening + "i2c.try_lock()\ni2c.readfrom_into(0x48, bytearray(0))\n") == \
        "ValueError: buffer length must be >= 1"
    assert bench.error(opening + "i2c.try_lock()\ni2c.writeto_then_readfrom(0x48, b'x', bytearray(4), in_start=4)\n") \
        == "ValueError: in_buffer length must be >= 1"
    bench.ok(opening + "i2c.try_lock()\ni2c.writeto(0x48, b'')\n")
    assert bench.record(part)["log"] == [segment(0x48, False, [])]


# Refusals as each bus reports them: busio folds every transfer failure into
# EIO; bitbangio tells an address nobody takes (ENODEV) from a refused byte.
@pytest.mark.parametrize("name, kind, settings, call, errno", [
    ("busio", "i2c_sensor", {}, "i2c.writeto(0x49, b'x')", 5),
    ("busio", "i2c_nack_after", {"count": 1}, "i2c.writeto(0x30, b'abc')", 5),
    ("bitbangio", "i2c_sensor", {}, "i2c.writeto(0x49, b'x')", 19),
    ("bitbangio", "i2c_sensor", {}, "i2c.readfrom_into(0x49, bytearray(1))", 19),
    ("bitbangio", "i2c_nack_after", {"count": 1}, "i2c.writeto(0x30, b'abc')", 5),
])
def test_refusals_raise_oserror(bench, name, kind, settings, call, errno):
    opening, pads = BUSES[name]
    part = bench.attach(kind, **settings, **pads)
    out = bench.ok(opening + "i2c.try_lock()\ntry:\n    %s\nexcept OSError as e:\n    print(e.errno)\n" % call +
                   "print(i2c.probe(0x48), i2c.probe(0x30))\n")
    assert out == "%d\n%s\n" % (errno, "True False" if kind == "i2c_sensor" else "False True")
    if kind == "i2c_nack_after":
        assert bench.record(part)["log"][0] == segment(0x30, False, b"ab", refused_at=1)


def test_a_stuck_bus_on_busio_is_busy(bench):
    bench.attach("i2c_sensor")
    bench.attach("i2c_stuck")
    out = bench.ok(BUSIO + "i2c.try_lock()\nprint(i2c.scan())\n"
                           "try:\n    i2c.writeto(0x48, b'x')\nexcept OSError as e:\n    print(e.errno)\n")
    assert out == "[]\n16\n"


def test_a_stuck_sda_on_bitbangio_acknowledges_everything(bench):
    # The software controller does not check the line it releases: SDA held
    # low reads as an acknowledge of every address, and every byte as 0.
    bench.attach("i2c_stuck", scl=BB_SCL, sda=BB_SDA)
    out = bench.ok(BITBANG + "i2c.try_lock()\nprint(i2c.scan() == list(range(8, 0x78)))\n"
                             "b = bytearray(b'xy')\ni2c.readfrom_into(0x48, b)\nprint(b)\n")
    assert out == "True\nbytearray(b'\\x00\\x00')\n"


def test_a_stuck_scl_stops_bitbangio_at_construction(bench):
    bench.attach("i2c_stuck", line="scl", scl=BB_SCL, sda=BB_SDA)
    assert bench.error(BITBANG) == "TimeoutError: timeout too long"
    # The pins were given back: a second try finds them free.
    assert bench.error(BITBANG) == "TimeoutError: timeout too long"


def test_bitbangio_honours_clock_stretching(bench):
    part = bench.attach("i2c_stretcher", stretch_us=100, registers={"1": 0x42}, scl=BB_SCL, sda=BB_SDA)
    out = bench.ok("import board, bitbangio\ni2c = bitbangio.I2C(board.D11, board.D6, timeout=1000)\n"
                   "i2c.try_lock()\nb = bytearray(1)\ni2c.writeto_then_readfrom(0x40, b'\\x01', b)\nprint(b)\n")
    assert out == "bytearray(b'B')\n"
    assert bench.record(part)["violations"] == []
    # A limit shorter than the stretch ends the transfer.
    out = bench.ok("import board, bitbangio\ni2c = bitbangio.I2C(board.D11, board.D6, timeout=50)\n"
                   "i2c.try_lock()\ntry:\n    i2c.writeto(0x40, b'\\x01')\nexcept TimeoutError as e:\n    print(e)\n")
    assert out == "timeout too long\n"


def test_busio_waits_out_clock_stretching(bench):
    bench.attach("i2c_stretcher", stretch_us=100, registers={"1": 0x42})
    out = bench.ok(BUSIO + "i2c.try_lock()\nb = bytearray(1)\ni2c.writeto_then_readfrom(0x40, b'\\x01', b)\nprint(b)\n")
    assert out == "bytearray(b'B')\n"


# A transfer's address is a 7-bit address: anything else is refused before
# the bus moves, never cut down to another target's address (0xC8 shifted
# into a byte is 0x48's write address, 0x80 the general call). probe keeps
# its modulo-256 rule.
def test_transfer_addresses_outside_7_bits_are_refused(bench, bus):
    opening, pads, _ = bus
    part = bench.attach("i2c_sensor", **pads)
    for call in ("i2c.writeto(0xc8, b'x')", "i2c.readfrom_into(0xc8, bytearray(1))",
                 "i2c.writeto_then_readfrom(0xc8, b'x', bytearray(1))", "i2c.writeto(0x80, b'')",
                 "i2c.writeto(-1, b'x')"):
        assert bench.error(opening + "i2c.try_lock()\n" + call + "\n") == "ValueError: address must be 0-127"
    assert bench.record(part)["log"] == []
    assert bench.ok(opening + "i2c.try_lock()\nprint(i2c.probe(0x148), i2c.probe(0xc8))\n") == "True False\n"


def test_i2cdevice_finds_its_device_or_names_the_address(bench, bus):
    opening, pads, _ = bus
    part = bench.attach("i2c_sensor", registers={"0": 0x61, "1": 0x62}, **pads)
    program = opening + """from brindlex_bus_device.i2c_device import I2CDevice
dev = I2CDevice(i2c, 0x148)
b = bytearray(2)
with dev:
    dev.write_then_readinto(b'\\x00', b)
print(b, i2c.try_lock())
i2c.unlock()
try:
    I2CDevice(i2c, 0x77)
except ValueError as e:
    print(e)
print(i2c.try_lock())
"""
    assert bench.ok(program) == "bytearray(b'ab') True\nNo I2C device at address: 0x77\nTrue\n"
    assert [s["read"] for s in bench.record(part)["log"]] == [False, False, True]


def test_i2cdevice_gives_the_lock_back_when_its_probe_raises(bench):
    # The stretcher holds SCL longer than the bus waits, right after it
    # acknowledges the probe's address: the probe raises.
    bench.attach("i2c_stretcher", stretch_us=100, scl=BB_SCL, sda=BB_SDA)
    out = bench.ok("""import board, bitbangio
from brindlex_bus_device.i2c_device import I2CDevice
i2c = bitbangio.I2C(board.D11, board.D6, timeout=50)
try:
    I2CDevice(i2c, 0x40)
except TimeoutError as e:
    print(e)
print(i2c.try_lock())
""")
    assert out == "timeout too long\nTrue\n"


def test_busio_claims_and_speeds(bench):
    out = bench.ok("""import board, busio
a = busio.I2C(board.SCL, board.SDA)
b = busio.I2C(board.D11, board.D6)
try:
    busio.I2C(board.A0, board.A1)
except ValueError as e:
    print(e)
try:
    busio.I2C(board.SCL, board.D12)
except ValueError as e:
    print(e)
b.deinit()
b.deinit()
try:
    b.try_lock()
except ValueError as e:
    print(e)
fast = busio.I2C(board.A0, board.A1, frequency=400000)
fast.deinit()
try:
    busio.I2C(board.A0, board.A1, frequency=400001)
except OSError as e:
    print(e.errno)
with busio.I2C(board.A0, board.A1) as c:
    print(c.try_lock(), c.try_lock())
print(busio.I2C(board.A0, board.A1).try_lock())
""")
    assert out == ("All I2C peripherals are in use\n"
                   "SCL in use\n"
                   "Object has been deinitialized and can no longer be used. Create a new object.\n"
                   "22\n"
                   "True True\n"
                   "True\n")


def test_board_i2c_is_one_bus_until_deinit(bench):
    bench.attach("i2c_sensor")
    out = bench.ok("""import board, busio
i2c = board.I2C()
print(i2c is board.I2C(), type(i2c) is busio.I2C)
i2c.try_lock()
print(i2c.scan())
i2c.deinit()
again = board.I2C()
print(again is i2c, again.try_lock(), again.scan())
try:
    busio.I2C(board.SCL, board.SDA)
except ValueError as e:
    print(e)
""")
    assert out == "True True\n[72]\nTrue True [72]\nSCL in use\n"


def test_board_i2c_is_given_back_at_the_end_of_a_program():
    code = "import board\ni2c = board.I2C()\ni2c.try_lock()\nprint('found', i2c.scan())\n"
    b = I2cBench(code=code)
    try:
        assert b"found []" in b.code_output
        assert b.ok("import board, busio\nprint(busio.I2C(board.SCL, board.SDA).try_lock())\n") == "True\n"
    finally:
        b.close()


# The outside oracle: sigrok's I2C decoder reads the board's trace of the
# pads and must find the bytes the program sent and received, with their
# addresses, directions and acknowledges.
@pytest.mark.parametrize("name", sorted(BUSES))
def test_the_wire_decodes_into_what_the_program_did(bench, name):
    opening, pads = BUSES[name]
    scl, sda = pads.get("scl", SCL), pads.get("sda", SDA)
    bench.attach("i2c_sensor", registers={"0x0f": 0x33, "0x10": 0xc4}, **pads)
    bench.attach("i2c_nack_after", count=1, **pads)
    bench.ctl.call("pads_trace", op="start", pads=[scl, sda])
    bench.ok(opening + """i2c.try_lock()
b = bytearray(2)
i2c.writeto(0x48, bytes([0x20, 0x5a]))
i2c.writeto_then_readfrom(0x48, bytes([0x0f]), b)
i2c.probe(0x51)
try:
    i2c.writeto(0x30, b'\\x01\\x02')
except OSError:
    pass
""")
    vcd = vcd_path(bench, "i2c.vcd")
    bench.ctl.call("pads_trace", op="stop")
    bench.ctl.call("pads_trace", op="write", path=vcd)
    # bitbangio's read after a write without a stop opens with a start of
    # its own, which the wire shows as a repeated start, as busio's is.
    assert decode_i2c(vcd, scl, sda) == expected_wire(
        [("w", 0x48, [0x20, 0x5a], None)],
        [("w", 0x48, [0x0f], None), ("r", 0x48, [0x33, 0xc4], None)],
        [("w", 0x51, [], -1)],
        [("w", 0x30, [0x01, 0x02], 1)],
    )


# What the RTOS driver answers, as busio reports it: -EBUSY stays EBUSY,
# not-supported becomes EOPNOTSUPP and anything else EIO. The first bus takes
# TWIM1.
@pytest.mark.parametrize("code, errno", [(-16, 16), (-134, 95), (-110, 5), (-22, 5)])
def test_driver_errors_map_to_three_errnos(bench, code, errno):
    part = bench.attach("i2c_sensor")
    bench.ctl.call("i2c_inject", twim=1, code=code, times=1)
    out = bench.ok(BUSIO + "i2c.try_lock()\ntry:\n    i2c.writeto(0x48, b'x')\nexcept OSError as e:\n    print(e.errno)\n"
                           "i2c.writeto(0x48, b'y')\n")
    assert out == "%d\n" % errno
    # The refused transfer never reached the bus; the next one did.
    assert bench.record(part)["log"] == [segment(0x48, False, b"y")]
