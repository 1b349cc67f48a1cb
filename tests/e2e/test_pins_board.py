"""Pins on the simulated board as a maker uses them: code.py put on the drive
over USB blinks the LED while the test watches the LED's pad; a button read
with a pull-up while the test presses it; a contention fault when a program
drives a pad against a strong outside driver; a program's claims given back
when it ends; an edge driven from outside seen by a program; the pads' trace
read back by sigrok-cli; the touch state of zephyr_input."""
import os
import subprocess
import sys
import time

import pytest

from sim_board import PROMPT, WAIT, SimBoard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive  # noqa: E402


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.ctl.call("usb_attach")
    b.ctl.call("usb_enumerate", timeout_ms=int(WAIT * 1000))
    yield b
    b.close()


def run_code(board, code):
    """Puts code.py on the drive over USB and returns what the run printed."""
    Drive(board.ctl).copy_in({"code.py": code.encode()})
    out = board.read_until(PROMPT)
    start = out.rfind(b"code.py output:\r\n") + len(b"code.py output:\r\n")
    return out[start:out.rfind(b"\r\nCode done running.")].removesuffix(b"\r\n")


def wait_for(predicate, what):
    deadline = time.monotonic() + WAIT
    while not predicate():
        assert time.monotonic() < deadline, what
        time.sleep(0.01)


BLINK = """import board, digitalio, time
led = digitalio.DigitalInOut(board.LED)
led.direction = digitalio.Direction.OUTPUT
for i in range(5):
    led.value = True
    time.sleep(0.05)
    led.value = False
    time.sleep(0.05)
print(board.LED, led.value)
"""


def test_code_py_blinks_the_led_pad(board):
    led = board.ctl.attach("led", pad="P1_15")["id"]
    board.ctl.pads_trace("start", pads=["P1_15"])
    out = run_code(board, BLINK)
    assert out == b"board.RED_LED False"
    log = board.ctl.part(led)["log"]
    assert [on for _, on in log] == [True, False] * 5
    ons = [t for t, on in log if on]
    offs = [t for t, on in log if not on]
    # Each lit phase lasts at least the program's 50 ms sleep.
    assert all(off - on >= 49 for on, off in zip(ons, offs))
    events = board.ctl.pads_trace("events")["events"]
    assert [(pad, level) for _, pad, level in events] == [("P1_15", True), ("P1_15", False)] * 5
    # The program ended: its line is given back and the pad left undriven.
    assert board.ctl.pads_read("P1_15")["chip"] == "none"


IN_USE = """import board, digitalio
a = digitalio.DigitalInOut(board.D13)
for pin in (board.D13, board.LED):
    try:
        digitalio.DigitalInOut(pin)
        print("claimed", pin)
    except ValueError as e:
        print(e)
"""


def test_claims_are_given_back_when_a_program_ends(board):
    # The first run keeps D13 to its end and never calls deinit; the second can claim it again.
    assert run_code(board, IN_USE) == b"D13 in use\r\nclaimed board.RED_LED"
    assert run_code(board, IN_USE + "# the second run\n") == b"D13 in use\r\nclaimed board.RED_LED"


ERRORS = """import board, digitalio
d = digitalio.DigitalInOut(board.D5)
for action in (lambda: d.drive_mode, lambda: setattr(d, "value", 1), lambda: setattr(d, "direction", 7)):
    try:
        action()
    except (AttributeError, ValueError) as e:
        print(type(e).__name__, e)
d.switch_to_output()
try:
    d.pull
except AttributeError as e:
    print(e)
"""


def test_direction_and_pull_errors(board):
    assert run_code(board, ERRORS) == (b"AttributeError Drive mode not used when direction is input.\r\n"
                                       b"AttributeError Cannot set value when direction is input.\r\n"
                                       b"ValueError Invalid direction\r\n"
                                       b"Pull not used when direction is output.")


BUTTON = """import board, digitalio, time
button = digitalio.DigitalInOut(board.BUTTON)
button.switch_to_input(pull=digitalio.Pull.UP)
print("up", button.value)
while button.value:
    time.sleep(0.01)
print("pressed")
"""


def test_the_button_read_with_a_pull_up_while_pressed_from_outside(board):
    Drive(board.ctl).copy_in({"code.py": BUTTON.encode()})
    assert b"up True\r\n" in board.read_until(b"up True\r\n")
    wait_for(lambda: board.ctl.pads_read("P1_02")["chip"] == "pull_up", "the program never pulled the pad up")
    board.ctl.pads_drive("P1_02", "low", by="finger")
    assert b"pressed\r\n" in board.read_until(PROMPT)
    reading = board.ctl.pads_read("P1_02")
    assert reading["level"] is False
    assert {"pad": "P1_02", "by": "finger", "drive": "low"} in reading["drivers"]
    board.ctl.pads_drive("P1_02", "none", by="finger")
    assert board.ctl.pads_level("P1_02") is False  # the program ended: nothing pulls it up now


FIGHT = """import board, digitalio
out = digitalio.DigitalInOut(board.A4)
out.switch_to_output(value=True)
print(out.value)
"""


def test_driving_against_a_strong_outside_driver_is_a_contention_fault(board):
    board.ctl.pads_faults(clear=True)
    board.ctl.pads_drive("P0_02", "low", by="ground strap")
    assert run_code(board, FIGHT) == b"True"
    faults = board.ctl.pads_faults()
    assert len(faults) == 1
    assert faults[0]["pad"] == "P0_02"
    assert faults[0]["drivers"] == "chip high, ground strap low"
    board.ctl.pads_drive("P0_02", "none", by="ground strap")


EDGE = """import board, digitalio, time
pin = digitalio.DigitalInOut(board.A5)
print("ready", pin.value)
while not pin.value:
    pass
print("high")
"""


def test_a_program_sees_an_edge_driven_through_the_control_socket(board):
    Drive(board.ctl).copy_in({"code.py": EDGE.encode()})
    board.read_until(b"ready False\r\n")
    board.ctl.pads_drive("P0_03", "high", by="generator")
    assert b"high\r\n" in board.read_until(PROMPT)
    board.ctl.pads_drive("P0_03", "none", by="generator")


TOGGLE = """import board, digitalio, microcontroller
pin = digitalio.DigitalInOut(board.D13)
pin.switch_to_output(False)
for i in range(8):
    pin.value = True
    microcontroller.delay_us(100)
    pin.value = False
    microcontroller.delay_us(300)
print("done")
"""


def test_sigrok_reads_the_trace_of_a_toggled_pad(board, tmp_path):
    board.ctl.pads_trace("start", pads=["P1_09", "P1_08"])
    assert run_code(board, TOGGLE) == b"done"
    board.ctl.pads_trace("stop")
    vcd = str(tmp_path / "toggle.vcd")
    board.ctl.pads_trace("write", path=vcd)
    out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", "timing:data=P1_09", "-A", "timing=time"],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    widths = [float(line.split(":", 1)[1].split()[0]) for line in out if line.startswith("timing-1")]
    # The widths come from the busy waits, not from how fast the host ran: 100 us high, 300 us low,
    # each within the trace's resolution (1 us here: 1% of the shortest gap).
    assert len(widths) == 15, out
    for width, wanted in zip(widths, [100, 300] * 7 + [100]):
        assert abs(width - wanted) <= 1, out


def test_zephyr_input_touch_publishes_on_sync(board):
    board.write(b"\r")
    board.read_until(b">>> ")

    def repl(line):
        board.write(line.encode() + b"\r")
        out = board.read_until(b">>> ")
        return out[out.find(b"\r\n") + 2:-len(b">>> ")].strip()

    assert repl("import zephyr_input; print(zephyr_input.touch())") == b"None"
    abs_x, abs_y, key, touch = [3, 0], [3, 1], 1, 330
    board.ctl.call("input_report", events=[abs_x + [120, False], abs_y + [45, False], [key, touch, 1, False]])
    assert repl("print(zephyr_input.touch())") == b"None"  # nothing is published before the sync
    board.ctl.call("input_report", events=[[0, 0, 0, True]])
    assert repl("print(zephyr_input.touch())") == b"(120, 45)"
    board.ctl.call("input_report", events=[abs_x + [7, False], [key, touch, 0, True]])
    assert repl("print(zephyr_input.touch())") == b"None"
    board.write(b"\x04")
    board.read_until(PROMPT)
