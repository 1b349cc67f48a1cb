"""rotaryio and touchio on the simulated board as a person uses them at the
REPL: a mechanical encoder on two pads turned through its Gray steps, with
and without contact bounce, counted by IncrementalEncoder with each divisor;
a touch pad with its pull resistor read by TouchIn, its threshold, a finger
on it, and the errors for a pad with no pull resistor."""
import math

import pytest

from board_repl import board_at_repl, repl


@pytest.fixture(scope="module")
def board():
    yield from board_at_repl("import board, digitalio, rotaryio, touchio")


@pytest.fixture(scope="module")
def encoder(board):
    return board.ctl.call("attach", part="rotary_encoder", a="P0_26", b="P0_27")["id"]


def turn(board, part, steps, bounce=0):
    board.ctl.call("part", id=part, steps=steps, bounce=bounce)


def detents(steps, divisor):
    """Detents counted from a fresh encoder turned one way: every `divisor` Gray
    steps, or every step (a zero or forward change counts up) with divisor 0."""
    if divisor == 0:
        return steps
    return int(steps / divisor)


@pytest.mark.parametrize("divisor, steps, bounce", [
    (4, 4, 0), (4, 8, 3), (4, -12, 2), (4, 3, 0), (4, -7, 5),
    (2, 4, 0), (2, -6, 3), (1, 4, 0), (1, 6, 4), (0, 5, 0), (0, -3, 0),
])
def test_gray_steps(board, encoder, divisor, steps, bounce):
    repl(board, "e = rotaryio.IncrementalEncoder(board.D9, board.D10, divisor=%d)" % divisor)
    try:
        turn(board, encoder, steps, bounce)
        assert repl(board, "print(e.position, e.divisor)") == "%d %d\r\n" % (detents(steps, divisor), divisor)
    finally:
        repl(board, "e.deinit()")


def test_rocking_between_two_states_never_moves(board, encoder):
    repl(board, "e = rotaryio.IncrementalEncoder(board.D9, board.D10)")
    try:
        for _ in range(10):
            turn(board, encoder, 1, bounce=3)
            turn(board, encoder, -1, bounce=3)
        assert repl(board, "print(e.position)") == "0\r\n"
        repl(board, "e.position = 100")
        turn(board, encoder, 8)
        assert repl(board, "print(e.position)") == "102\r\n"
        repl(board, "e.divisor = 260")  # kept as a signed byte: 4
        assert repl(board, "print(e.divisor)") == "4\r\n"
    finally:
        repl(board, "e.deinit()")
    assert repl(board, "show(lambda: e.position)").startswith("ValueError Object has been deinitialized")


def hold_reads(ohms, pf):
    """Reads at 16 ns each while the plate discharges to half the supply: R C ln 2."""
    return round(ohms * pf * 1e-12 * math.log(2) / 16e-9)


@pytest.mark.parametrize("pad, name, pull, ohms", [
    ("P0_04", "A0", "down", 1e6),
    ("P0_05", "A1", "up", 1e6),
    ("P0_30", "A2", "down", 230831),  # an untouched reading of 200
])
def test_touch_reading_and_threshold(board, pad, name, pull, ohms):
    part = board.ctl.call("attach", part="touch_pad", pad=pad, pull=pull, ohms=ohms, pf=2, touch_pf=5)["id"]
    pull_arg = ", pull=digitalio.Pull.UP" if pull == "up" else ""
    repl(board, "t = touchio.TouchIn(board.%s%s)" % (name, pull_arg))
    try:
        untouched = 10 * hold_reads(ohms, 2)
        threshold = untouched * 105 // 100 + 100
        assert repl(board, "print(t.raw_value, t.threshold, t.value)") == "%d %d False\r\n" % (untouched, threshold)
        board.ctl.call("part", id=part, touched=True)
        assert repl(board, "print(t.raw_value, t.value)") == "%d True\r\n" % (10 * hold_reads(ohms, 7))
        board.ctl.call("part", id=part, touched=False)
        assert repl(board, "print(t.value)") == "False\r\n"
        repl(board, "t.threshold = 65535")
        assert repl(board, "show(lambda: setattr(t, 'threshold', 65536))") == \
            "ValueError threshold must be 0-65535\r\n"
    finally:
        repl(board, "t.deinit()")
    if ohms == 230831:
        assert untouched == 200 and threshold == 310


def test_touch_without_pull_resistor(board):
    # Nothing on A3 pulls it up: charged low, it never lets go.
    assert repl(board, "show(lambda: touchio.TouchIn(board.A3, pull=digitalio.Pull.UP))") == \
        "ValueError No pullup on pin; 1Mohm recommended\r\n"
    # A4's resistor goes to the supply: charged high, no pull-down brings it back.
    board.ctl.call("attach", part="touch_pad", pad="P0_02", pull="up")
    assert repl(board, "show(lambda: touchio.TouchIn(board.A4))") == \
        "ValueError No pulldown on pin; 1Mohm recommended\r\n"
    # The pins were given back.
    repl(board, "touchio.TouchIn(board.A0).deinit(); digitalio.DigitalInOut(board.A3).deinit()")
