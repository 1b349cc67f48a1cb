"""The watchdog on the board: RAISE stops a loop that no longer feeds it
(with its indicator lights) and is stopped at the end of a program; RESET
runs the chip's watchdog, which refuses to stop, and resets the board with
the watchdog reset reason once feeding stops."""
import time

import pytest

from sim_board import PROMPT, WAIT, board_at_prompt, wait_board_ms

RED_LED, BLUE_LED = "P1_15", "P1_10"


board = pytest.fixture(board_at_prompt, name="board")


RAISE = """
import microcontroller, watchdog
w = microcontroller.watchdog
print("start", w.mode)
w.timeout = 0.5
w.mode = watchdog.WatchDogMode.RAISE
print("armed", w.mode)
n = 0
try:
    while True:
        n += 1
except watchdog.WatchDogTimeout as e:
    print("raised", type(e).__name__, w.mode)
"""


def test_raise_stops_a_loop_that_is_not_fed(board):
    board.put_files({"code.py": RAISE})
    out = board.read_until(PROMPT)
    assert b"start None\r\narmed watchdog.WatchDogMode.RAISE\r\n" in out
    assert b"raised WatchDogTimeout None\r\n" in out
    # The expiry lit red, the exception's delivery blue.
    assert board.ctl.pads_level(RED_LED) and board.ctl.pads_level(BLUE_LED)


INDICATORS = """
import board, digitalio, microcontroller, sys, watchdog
led = digitalio.DigitalInOut(board.RED_LED)
led.switch_to_output(True)
print("lit")
sys.stdin.read(1)
w = microcontroller.watchdog
w.timeout = 60
w.mode = watchdog.WatchDogMode.RAISE
print("armed")
sys.stdin.read(1)
w.mode = None
"""


def test_arming_switches_the_indicators_off_even_a_pin_in_use(board):
    board.put_files({"code.py": INDICATORS})
    board.read_until(b"lit\r\n")
    assert board.ctl.pads_level(RED_LED)
    board.write(b"x")
    board.read_until(b"armed\r\n")
    assert not board.ctl.pads_level(RED_LED) and not board.ctl.pads_level(BLUE_LED)
    board.write(b"y")
    board.read_until(PROMPT)


LEFT_ARMED = """
import microcontroller, watchdog
w = microcontroller.watchdog
print("mode at start", w.mode)
w.timeout = 0.3
w.mode = watchdog.WatchDogMode.RAISE
"""


def test_a_raise_watchdog_ends_with_its_program(board):
    board.put_files({"code.py": LEFT_ARMED})
    assert b"mode at start None\r\n" in board.read_until(PROMPT)
    wait_board_ms(board, 1000)
    assert b"WatchDogTimeout" not in board.drain()
    board.write(b"\x04")
    assert b"mode at start None\r\n" in board.read_until(PROMPT)


RESET = """
import microcontroller, time, watchdog
reason = microcontroller.cpu.reset_reason
print("reason", reason)
if reason != microcontroller.ResetReason.WATCHDOG:
    w = microcontroller.watchdog
    w.timeout = 1
    w.mode = watchdog.WatchDogMode.RESET
    for _ in range(3):
        time.sleep(0.4)
        w.feed()
    w.mode = None
    print("after None", w.mode)
    try:
        w.timeout = 2
    except OSError as e:
        print("timeout refused", e.errno)
    print("stopped feeding")
    while True:
        pass
"""


def test_reset_resets_the_board_with_the_watchdog_reason(board):
    board.put_files({"code.py": RESET})
    starts = board.ctl.call("status")["starts"]
    out = board.read_until(b"stopped feeding\r\n")
    assert b"reason microcontroller.ResetReason.POWER_ON\r\n" in out
    assert b"after None watchdog.WatchDogMode.RESET\r\n" in out
    assert b"timeout refused 1\r\n" in out  # EPERM: the chip's watchdog cannot stop
    wdt = board.ctl.call("wdt")
    assert wdt["running"] and round(wdt["timeout_ms"]) == 1000
    assert wdt["feeds"] >= 3 and wdt["refused_stops"] >= 2
    assert [e["what"] for e in wdt["log"]][:1] == ["start"]
    deadline = time.monotonic() + WAIT
    while True:
        try:
            if board.ctl.call("status")["starts"] > starts:
                break
        except (OSError, ConnectionError):
            pass
        assert time.monotonic() < deadline, "the watchdog never reset the board"
        time.sleep(0.05)
    board.text = b""
    assert b"reason microcontroller.ResetReason.WATCHDOG\r\n" in board.read_until(PROMPT)
