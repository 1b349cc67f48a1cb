"""analogio on the simulated board as a person uses it at the REPL, with
voltages set on the analog pads from outside: the 16-bit value read back
for a table of voltages (ground, the reference and above it), the
reference voltage, the refusals, and channels given back by deinit and at
the end of a program."""
import pytest

from board_repl import board_at_repl, enter_repl, repl
from sim_board import PROMPT

# board name -> (pad, analog input)
ANALOG = {"A4": (2, 0), "A5": (3, 1), "A0": (4, 2), "A1": (5, 3), "A3": (28, 4), "VOLTAGE_MONITOR": (29, 5),
          "A2": (30, 6), "AREF": (31, 7)}
VDD_UV = 3_300_000
BITS = 14  # the converter's best: the firmware's probe refuses 16 and settles here


@pytest.fixture(scope="module")
def board():
    yield from board_at_repl("import board, analogio")


def expected_value(volts):
    """The SAADC's code at full scale VDD (truncated, clipped), scaled to 16 bits as the firmware does."""
    top = (1 << BITS) - 1
    uv = round(volts * 1e6)
    raw = min(max(uv, 0) * (top + 1) // VDD_UV, top)
    return ((raw << (16 - BITS)) | (raw >> (2 * BITS - 16))) & 0xFFFF


# Below ground the converter gives small negative codes, which read as 0.
VOLTS = [0.0, 0.0001, 0.000202, 0.5, 1.0, 1.65, 2.5, 3.2997, 3.3, 3.5, 5.0, -0.3, -0.001]


def test_voltages_read_back_scaled(board):
    repl(board, "a = analogio.AnalogIn(board.A3)")
    try:
        for v in VOLTS:
            board.ctl.call("adc_set", pad="P0_28", volts=v)
            assert repl(board, "print(a.value)") == "%d\r\n" % expected_value(v), v
        assert expected_value(3.3) == 65535 and expected_value(0) == 0
        assert repl(board, "print(a.reference_voltage)") == "3.3\r\n"
        assert [s[1] for s in board.ctl.call("adc_log", pad=28)["settings"]] == VOLTS
        ch = next(c for c in board.ctl.call("adc_channels")["channels"] if c["set_up"])
        # The first pair of the search (VDD, gain 1) and the probe's resolution.
        assert (ch["reference"], ch["gain"], ch["input"], ch["resolution"]) == (0, 11, 4, BITS)
        assert ch["pad"] == 28 and abs(ch["full_scale"] - 3.3) < 1e-9
    finally:
        repl(board, "a.deinit()")
        board.ctl.call("adc_detach", pad=28)


def test_every_analog_pin_on_its_own_channel(board):
    names = list(ANALOG)
    repl(board, "ins = [analogio.AnalogIn(getattr(board, n)) for n in %r]" % (names,))
    try:
        for i, name in enumerate(names):
            board.ctl.call("adc_set", pad=ANALOG[name][0], volts=0.3 * (i + 1))
        values = repl(board, "print([x.value for x in ins])")
        assert values == "%r\r\n" % [expected_value(0.3 * (i + 1)) for i in range(8)]
        channels = [c for c in board.ctl.call("adc_channels")["channels"] if c["set_up"]]
        assert sorted((c["channel"], c["input"]) for c in channels) == [(i, ANALOG[n][1]) for i, n in enumerate(names)]
        assert repl(board, "show(lambda: analogio.AnalogIn(board.A4))") == "ValueError A4 in use\r\n"
    finally:
        repl(board, "[x.deinit() for x in ins]")
        for pad, _ in ANALOG.values():
            board.ctl.call("adc_detach", pad=pad)
    assert not any(c["set_up"] for c in board.ctl.call("adc_channels")["channels"])


@pytest.mark.parametrize("call, error", [
    ("analogio.AnalogIn(board.D13)", "ValueError Invalid pin"),
    ("analogio.AnalogIn(board.LED)", "ValueError Invalid pin"),
    ("analogio.AnalogOut(board.A0)", "NotImplementedError AnalogOut"),
    ("analogio.AnalogIn(3)", "TypeError pin must be of type Pin, not int"),
])
def test_refusals(board, call, error):
    assert repl(board, "show(lambda: %s)" % call) == error + "\r\n"
    # Nothing stays claimed.
    repl(board, "analogio.AnalogIn(board.A0).deinit()")


def test_injected_driver_errors(board):
    # Every pair refused: the search gives up with the driver's code, and the channel is given back.
    board.ctl.call("adc_fail", call="channel_setup", code=-22, times=4)
    assert repl(board, "show(lambda: analogio.AnalogIn(board.A1))").startswith("OSError [Errno 22]")
    # Three pairs refused: the fourth serves.
    board.ctl.call("adc_fail", call="channel_setup", code=-22, times=3)
    repl(board, "a = analogio.AnalogIn(board.A1)")
    ch = next(c for c in board.ctl.call("adc_channels")["channels"] if c["set_up"])
    assert (ch["reference"], ch["gain"]) == (3, 3)
    # A read that fails raises and leaves the object usable.
    board.ctl.call("adc_fail", call="read", code=-5, times=1)
    assert repl(board, "show(lambda: a.value)").startswith("OSError [Errno 5]")
    board.ctl.call("adc_set", pad=5, volts=3.3)
    assert repl(board, "print(a.value)") == "65535\r\n"
    repl(board, "a.deinit()")
    board.ctl.call("adc_detach", pad=5)
    # The probe: an error other than "unsupported" ends it and gives the channel back.
    board.ctl.call("adc_fail", call="read", code=-5, times=1)
    assert repl(board, "show(lambda: analogio.AnalogIn(board.A1))").startswith("OSError [Errno 5]")
    repl(board, "analogio.AnalogIn(board.A1).deinit()")


def test_deinit_and_the_end_of_a_program_give_the_channels_back(board):
    repl(board, "a = analogio.AnalogIn(board.A4)")
    repl(board, "a.deinit()")
    assert repl(board, "show(lambda: a.value)") == \
        "ValueError Object has been deinitialized and can no longer be used. Create a new object.\r\n"
    assert repl(board, "show(lambda: a.reference_voltage)").startswith("ValueError Object has been deinit")
    repl(board, "import digitalio")
    repl(board, "digitalio.DigitalInOut(board.A4).deinit()")
    board.put_files({"code.py": "import board, analogio\n"
                                "ins = [analogio.AnalogIn(p) for p in (board.A4, board.A5, board.A0)]\n"
                                "print('reading', len(ins))\n"})
    assert b"reading 3" in board.read_until(PROMPT)
    assert not any(c["set_up"] for c in board.ctl.call("adc_channels")["channels"])
    enter_repl(board, "import board, analogio")
    repl(board, "[analogio.AnalogIn(p).deinit() for p in (board.A4, board.A5, board.A0)]")
