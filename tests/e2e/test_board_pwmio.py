"""pwmio on the simulated board as a person uses it at the REPL, with a PWM
recorder on the output pads: the period and high time it measured for
several frequencies and duty cycles, outputs sharing a controller, the
frequency read back, the refusals, and claims given back by deinit and at
the end of a program."""
import os
import subprocess
import time

import pytest

from board_repl import board_at_repl, enter_repl, repl
from sim_board import PROMPT, WAIT
from tindral_control import pwm_measure

CLOCK = 16_000_000
NS_PER_CYCLE = 1e9 / CLOCK
# board name -> pad (GPIO port * 32 + pin)
PADS = {"D5": 40, "D6": 7, "D9": 26, "D10": 27, "D11": 6, "D12": 8, "D13": 41}


@pytest.fixture(scope="module")
def board():
    yield from board_at_repl()


def counter_cycles(cycles):
    """What a 15-bit counter behind a power-of-two prescaler really counts."""
    for k in range(8):
        if cycles >> k <= 32767:
            return (cycles >> k) << k, k
    raise ValueError(cycles)


def expected_wave(frequency, duty):
    period = CLOCK // frequency
    pulse = duty * period // 65535
    hw_period, k = counter_cycles(period)
    return hw_period * NS_PER_CYCLE, (pulse >> k << k) * NS_PER_CYCLE


@pytest.mark.parametrize("frequency, duty", [
    (500, 16384), (1000, 32768), (50, 6553), (20000, 49152), (1234, 1000), (7, 40000), (250000, 13107),
])
def test_period_and_pulse_as_recorded(board, frequency, duty):
    pad = PADS["D5"]
    board.ctl.call("pwm_attach", pad=pad)
    repl(board, "import board, pwmio")
    repl(board, "p = pwmio.PWMOut(board.D5, frequency=%d, duty_cycle=%d)" % (frequency, duty))
    try:
        m = pwm_measure(board.ctl, pad)
        period_ns, pulse_ns = expected_wave(frequency, duty)
        assert abs(m["period_ns"] - period_ns) <= 1
        assert abs(m["pulse_ns"] - pulse_ns) <= 1
        period = CLOCK // frequency
        assert repl(board, "print(p.frequency)") == "%d\r\n" % ((CLOCK + period // 2) // period)
        assert repl(board, "print(p.duty_cycle)") == "%d\r\n" % duty
    finally:
        repl(board, "p.deinit()")
        board.ctl.call("pwm_detach", pad=pad)


def test_duty_changes_on_a_running_output_and_the_ends_are_levels(board):
    pad = PADS["D6"]
    board.ctl.call("pwm_attach", pad=pad)
    repl(board, "import board, pwmio")
    repl(board, "p = pwmio.PWMOut(board.D6, frequency=2000)")
    try:
        for duty in (10, 30000, 65534):  # 10 is one cycle of 8000
            repl(board, "p.duty_cycle = %d" % duty)
            m = pwm_measure(board.ctl, pad)
            assert abs(m["pulse_ns"] - expected_wave(2000, duty)[1]) <= 1
        for duty, level in ((65535, True), (0, False)):
            repl(board, "p.duty_cycle = %d" % duty)
            deadline = time.monotonic() + WAIT
            board.ctl.call("pwm_clear", pad=pad)
            while board.ctl.call("pwm_read", pad=pad)["level"] != level:
                assert time.monotonic() < deadline
                time.sleep(0.01)
            m = board.ctl.call("pwm_read", pad=pad)
            assert m["periods"] == 0 and m["level"] == level
    finally:
        repl(board, "p.deinit()")
        board.ctl.call("pwm_detach", pad=pad)


@pytest.mark.parametrize("frequency, duty", [(1000, 16384), (20000, 49152), (4000, 6554)])
def test_the_wire_as_sigrok_decodes_it(board, tmp_path, frequency, duty):
    """The pad's trace, written as VCD, read by sigrok's PWM decoder: its duty cycle and period."""
    board.ctl.call("pwm_attach", pad="P1_08")
    board.ctl.call("pads_trace", op="start", pads=["P1_08"])
    repl(board, "import board, pwmio")
    repl(board, "p = pwmio.PWMOut(board.D5, frequency=%d, duty_cycle=%d)" % (frequency, duty))
    try:
        pwm_measure(board.ctl, "P1_08", periods=8)
    finally:
        repl(board, "p.deinit()")
        board.ctl.call("pads_trace", op="stop")
        board.ctl.call("pwm_detach", pad="P1_08")
    vcd = os.path.join(tmp_path, "pwm.vcd")
    board.ctl.call("pads_trace", op="write", path=vcd, timescale_ns=10)
    out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", "pwm:data=P1_08", "-A", "pwm=duty-cycle"],
                         capture_output=True, text=True, check=True).stdout.split()
    duties = [float(w.rstrip("%")) for w in out if w.endswith("%")]
    period = CLOCK // frequency
    assert len(duties) >= 7
    assert {round(d, 3) for d in duties} == {round(100 * (duty * period // 65535) / period, 3)}


def loaded_channels(board):
    """{(instance, channel): (period, pulse)} of every channel the firmware loaded."""
    out = {}
    for c in board.ctl.call("pwm_channels")["controllers"]:
        for n, ch in enumerate(c["channels"]):
            if ch["loaded"]:
                out[(c["instance"], n)] = (ch["period"], ch["pulse"])
    return out


def test_sharing_one_controller_and_variable_frequency(board):
    for name in ("D9", "D10", "D11"):
        board.ctl.call("pwm_attach", pad=PADS[name])
    repl(board, "import board, pwmio")
    # Two 500 Hz outputs share PWM3 (the first in the broker's order); 1000 Hz takes PWM2.
    repl(board, "a = pwmio.PWMOut(board.D9, frequency=500, duty_cycle=16384)")
    repl(board, "b = pwmio.PWMOut(board.D10, frequency=500, duty_cycle=49152)")
    repl(board, "c = pwmio.PWMOut(board.D11, frequency=1000, duty_cycle=32768)")
    try:
        loads = loaded_channels(board)
        assert loads[(3, 0)] == (32000, 16384 * 32000 // 65535)
        assert loads[(3, 1)] == (32000, 49152 * 32000 // 65535)
        assert loads[(2, 0)] == (16000, 32768 * 16000 // 65535)
        ma, mb, mc = (pwm_measure(board.ctl, PADS[n]) for n in ("D9", "D10", "D11"))
        assert ma["period_ns"] == mb["period_ns"] == 2_000_000
        assert mc["period_ns"] == 1_000_000
        # A shared output cannot change its frequency; a variable one takes a controller of its own.
        assert repl(board, "show(lambda: setattr(a, 'frequency', 600))") == "AttributeError Invalid variable_frequency\r\n"
        repl(board, "v = pwmio.PWMOut(board.D12, frequency=500, variable_frequency=True)")
        assert (1, 0) in loaded_channels(board)
        repl(board, "v.frequency = 3000")
        assert repl(board, "print(v.frequency)") == "3000\r\n"
        assert loaded_channels(board)[(1, 0)][0] == CLOCK // 3000
        # The last free controller goes to a fourth frequency; a fifth has none.
        repl(board, "d = pwmio.PWMOut(board.D13, frequency=700)")
        assert repl(board, "show(lambda: pwmio.PWMOut(board.D5, frequency=800))") \
            == "RuntimeError Conflicting settings for shared resource\r\n"
        # ...while 500 Hz still finds a free channel on the shared controller.
        repl(board, "e = pwmio.PWMOut(board.D5, frequency=500)")
        assert (3, 2) in loaded_channels(board)
        repl(board, "e.deinit(); d.deinit(); v.deinit()")
    finally:
        repl(board, "a.deinit(); b.deinit(); c.deinit()")
        for name in ("D9", "D10", "D11"):
            board.ctl.call("pwm_detach", pad=PADS[name])
    assert loaded_channels(board) == {}


def test_sharing_skips_a_controller_whose_four_channels_are_taken(board):
    repl(board, "import board, pwmio")
    repl(board, "outs = [pwmio.PWMOut(p, frequency=500) for p in "
                "(board.D5, board.D6, board.D9, board.D10, board.D11)]")
    try:
        assert sorted(loaded_channels(board)) == [(2, 0), (3, 0), (3, 1), (3, 2), (3, 3)]
    finally:
        repl(board, "[x.deinit() for x in outs]")
    assert loaded_channels(board) == {}


ERRORS = [
    ("pwmio.PWMOut(board.D5, frequency=0)", "ValueError: Invalid frequency"),
    # Above half the clock the period is under 2 cycles; at half, the counter cannot count 2.
    ("pwmio.PWMOut(board.D5, frequency=8000001)", "ValueError: Invalid frequency"),
    ("pwmio.PWMOut(board.D5, frequency=8000000)", "ValueError: Invalid frequency"),
    ("pwmio.PWMOut(board.D5, frequency=3)", "ValueError: Invalid frequency"),
    ("pwmio.PWMOut(board.D5, duty_cycle=65536)", "ValueError: duty_cycle must be 0-65535"),
]


@pytest.mark.parametrize("call, error", ERRORS)
def test_refusals(board, call, error):
    repl(board, "import board, pwmio")
    out = repl(board, call)
    assert out.rstrip("\r\n").splitlines()[-1] == error
    # The pin is free again after every refusal.
    repl(board, "pwmio.PWMOut(board.D5).deinit()")


def test_deinit_and_the_end_of_a_program_give_the_pins_back(board):
    repl(board, "import board, pwmio, digitalio")
    repl(board, "p = pwmio.PWMOut(board.D5)")
    assert repl(board, "show(lambda: pwmio.PWMOut(board.D5))") == "ValueError D5 in use\r\n"
    repl(board, "p.deinit()")
    assert repl(board, "show(lambda: p.duty_cycle)") \
        == "ValueError Object has been deinitialized and can no longer be used. Create a new object.\r\n"
    repl(board, "p.deinit()")  # a second deinit does nothing
    repl(board, "digitalio.DigitalInOut(board.D5).deinit()")
    # A program that leaves its outputs running: the next program finds every controller free.
    board.put_files({"code.py": "import board, pwmio\n"
                                "outs = [pwmio.PWMOut(p, frequency=f) for p, f in "
                                "((board.D5, 100), (board.D6, 200), (board.D9, 300), (board.D10, 400))]\n"
                                "print('running', len(outs))\n"})
    assert b"running 4" in board.read_until(PROMPT)
    assert loaded_channels(board) == {}
    enter_repl(board, "import board, pwmio")
    repl(board, "q = [pwmio.PWMOut(p, frequency=f) for p, f in ((board.D5, 100), (board.D6, 200), "
                "(board.D9, 300), (board.D10, 400))]")
    repl(board, "[x.deinit() for x in q]")
