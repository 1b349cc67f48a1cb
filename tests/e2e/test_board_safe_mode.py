"""Safe mode: asked for with the boot button or a second reset during the
start-up window, or entered after a fatal error; no user file runs, the
REPL is offered, the LED blinks yellow three times, and a reset leaves it."""
import pytest

from sim_board import BANNER, YELLOW, SimBoard, blinks, check_blink_schedule

SAFE_PROMPT_HEAD = (b"\x1b[2K\x1b[0GAuto-reload is off.\r\nRunning in safe mode! Not running saved code.\r\n"
                    b"\r\nYou are in safe mode because:\r\n")
SAFE_PROMPT_TAIL = (b"\r\nPress reset to exit safe mode.\r\n\r\n"
                    b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n")
USER_REASON = b"You pressed the boot button at start up.\r\n"
NORMAL_END = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(NORMAL_END)
    b.put_files({"code.py": "print('user code')\n"})
    b.read_until(b"user code")
    b.read_until(NORMAL_END)
    yield b
    b.close()


def expect_safe_mode(board, reason_text):
    out = board.read_until(SAFE_PROMPT_TAIL)
    assert out.endswith(SAFE_PROMPT_HEAD + reason_text + SAFE_PROMPT_TAIL)
    assert b"output:" not in out and b"user code" not in out and b"Code done running." not in out
    board.wait_for_frame(YELLOW)
    # The REPL still works: the first key opens it.
    board.write(b"\r")
    assert board.read_until(b">>> ").endswith(BANNER + b"\r\n>>> ")


def expect_normal_start(board):
    board.reset()
    out = board.read_until(NORMAL_END)
    assert b"code.py output:\r\nuser code\r\n" in out
    assert b"safe mode" not in out


def test_boot_button_held_through_the_window(board):
    board.button(True)
    board.reset()
    out = board.read_until(SAFE_PROMPT_TAIL)
    board.button(False)
    assert out.endswith(SAFE_PROMPT_HEAD + USER_REASON + SAFE_PROMPT_TAIL)
    assert b"user code" not in out
    # The window went solid yellow for a second at the press.
    assert any(900 <= length <= 1300 for _, length in blinks(board.frames(), YELLOW))
    check_blink_schedule(board, YELLOW, 3)
    board.write(b"\r")
    assert board.read_until(b">>> ").endswith(BANNER + b"\r\n>>> ")
    expect_normal_start(board)


def test_second_reset_in_the_window(board):
    board.reset()
    board.wait_for_frame(YELLOW)   # the window is open
    board.reset()
    expect_safe_mode(board, USER_REASON)
    expect_normal_start(board)


@pytest.mark.parametrize("reason, text", [
    (8, b"Tindral core code crashed hard. Whoops!\r\nAn exception was raised with no handler left.\r\n"
        b"Please file an issue with your program at https://brindlex.org/tindral/issues\r\n"),
    (19, b"Internal watchdog timer expired.\r\n"),
])
def test_fatal_error_restarts_in_safe_mode(board, reason, text):
    board.write(b"\r")
    board.read_until(b">>> ")
    starts = board.ctl.call("status")["starts"]
    board.ctl.call("crash", reason=reason)
    expect_safe_mode(board, text)
    status = board.ctl.call("status")
    assert status["starts"] == starts + 1 and status["safe_mode"] == reason
    expect_normal_start(board)


@pytest.mark.parametrize("setting, shortest, longest", [
    ("0", None, None),          # no window at all
    ("2.5", 2250, 2700),
    ("-1", 750, 1200),          # out of range: the default second
    ("nan", 750, 1200),
])
def test_the_window_length_comes_from_the_settings(board, setting, shortest, longest):
    board.put_files({"settings.toml": "ZINNWORTH_SAFE_MODE_DELAY = %s\n" % setting})
    board.read_until(NORMAL_END)
    flashes = blinks(board.frames(), YELLOW)
    if shortest is None:
        assert flashes == []
        return
    span = flashes[-1][0] + flashes[-1][1] - flashes[0][0]
    assert shortest <= span <= longest, flashes
