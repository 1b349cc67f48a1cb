"""keypad and keypad_demux on the simulated board as a person uses them at
the REPL, with buttons, a diode matrix, 74HC165-style shift registers and a
74HC138-style demultiplexer attached to the pads: presses and releases come
through the debouncer once each however the contacts bounce, on every
scanner kind; the event texts; a queue that overflows; reset; and the
refusals of sizes that do not fit."""
import pytest

from board_repl import board_at_repl, repl

# Waits (on the board, up to 20 s) until n events came, then prints them and
# how many more are queued.
WAIT = ('exec("def wait(q, n):\\n e = []\\n d = time.monotonic() + 20\\n'
        ' while len(e) < n and time.monotonic() < d:\\n  x = q.get()\\n'
        '  if x: e.append((x.key_number, x.pressed))\\n print(e, len(q))")')

BOUNCE = 6  # extra flips of a contact, 200 us apart: well inside one 20 ms scan interval


@pytest.fixture(scope="module")
def board():
    yield from board_at_repl("import board, keypad, keypad_demux, supervisor, time", WAIT)


def events(board, scanner, n):
    return repl(board, "wait(%s.events, %d)" % (scanner, n))


def until(board, condition):
    """Waits on the board (up to 20 s) until the condition holds."""
    repl(board, 'exec("d = time.monotonic() + 20\\nwhile not (%s) and time.monotonic() < d:\\n pass")' % condition)


def press(board, part, key, pressed):
    request = {"pressed": pressed, "bounce": BOUNCE}
    if key is not None:
        request["key"] = key
    board.ctl.call("part", id=part, **request)


def expect_press_release(board, scanner, part, key, number):
    """A bouncing press and release of one key: one event each, nothing more."""
    press(board, part, key, True)
    assert events(board, scanner, 1) == "[(%d, True)] 0\r\n" % number
    press(board, part, key, False)
    assert events(board, scanner, 1) == "[(%d, False)] 0\r\n" % number


def test_keys_on_buttons(board):
    d5 = board.ctl.call("attach", part="button", pad="P1_08", to="low")["id"]
    d6 = board.ctl.call("attach", part="button", pad="P0_07", to="high")["id"]
    repl(board, "k = keypad.Keys((board.D5,), value_when_pressed=False, debounce_threshold=3)")
    repl(board, "h = keypad.Keys((board.D13, board.D6), value_when_pressed=True)")
    try:
        expect_press_release(board, "k", d5, None, 0)
        expect_press_release(board, "h", d6, None, 1)
        press(board, d6, None, True)
        until(board, "len(h.events)")
        repl(board, "e = h.events.get()")
        # The timestamp is the scan's supervisor.ticks_ms(), which wraps at 2**29.
        assert repl(board, "print(e, e.released, (supervisor.ticks_ms() - e.timestamp) & 0x1FFFFFFF < 20000)") == \
            "<Event: key_number 1 pressed> False True\r\n"
        press(board, d6, None, False)
        assert events(board, "h", 1) == "[(1, False)] 0\r\n"
        assert repl(board, "print(keypad.Event(1, False), k.key_count, h.key_count)") == \
            "<Event: key_number 1 released> 1 2\r\n"
    finally:
        repl(board, "k.deinit(); h.deinit()")


@pytest.mark.parametrize("diodes, columns_to_anodes", [("column_anodes", True), ("row_anodes", False)])
def test_key_matrix(board, diodes, columns_to_anodes):
    part = board.ctl.call("attach", part="key_matrix", rows=["P0_06", "P0_08"],
                          columns=["P0_26", "P0_27", "P1_09"], diodes=diodes)["id"]
    repl(board, "m = keypad.KeyMatrix((board.D11, board.D12), (board.D9, board.D10, board.D13),"
                " columns_to_anodes=%s, debounce_threshold=2)" % columns_to_anodes)
    try:
        for row, column in [(0, 0), (1, 2), (0, 1)]:
            expect_press_release(board, "m", part, [row, column], row * 3 + column)
        # Two keys in one column, held together: each its own event.
        press(board, part, [0, 2], True)
        press(board, part, [1, 2], True)
        assert events(board, "m", 2) in ("[(2, True), (5, True)] 0\r\n", "[(5, True), (2, True)] 0\r\n")
        press(board, part, [0, 2], False)
        press(board, part, [1, 2], False)
        assert events(board, "m", 2) in ("[(2, False), (5, False)] 0\r\n", "[(5, False), (2, False)] 0\r\n")
        assert repl(board, "print(m.key_number_to_row_column(5), m.row_column_to_key_number(1, 1))") == \
            "(1, 2) 4\r\n"
        assert repl(board, "show(lambda: m.key_number_to_row_column(6))") == \
            "ValueError key_number must be 0-5\r\n"
    finally:
        repl(board, "m.deinit()")


# Each case's registers drive their own data pads (parts stay attached).
@pytest.mark.parametrize("pressed_level, value_when_pressed, data", [
    ("low", False, (("P0_13", "MOSI"), ("P0_15", "MISO"))),
    ("high", True, (("P0_05", "A1"), ("P0_30", "A2"))),
])
def test_shift_register_chains(board, pressed_level, value_when_pressed, data):
    # Two chains on one clock and latch, of 3 and 5 keys: the second chain's keys are 3..7.
    chains = [board.ctl.call("attach", part="shift_register_keys", latch="P1_08", clock="P0_14", data=pad,
                             keys=n, pressed_level=pressed_level)["id"]
              for (pad, _), n in zip(data, (3, 5))]
    repl(board, "s = keypad.ShiftRegisterKeys(clock=board.SCK, data=(board.%s, board.%s), latch=board.D5,"
                " key_count=(3, 5), value_when_pressed=%s, debounce_threshold=2)"
         % (data[0][1], data[1][1], value_when_pressed))
    try:
        assert repl(board, "print(s.key_count)") == "8\r\n"
        for chain, key, number in [(0, 0, 0), (0, 2, 2), (1, 0, 3), (1, 3, 6), (1, 4, 7)]:
            expect_press_release(board, "s", chains[chain], key, number)
    finally:
        repl(board, "s.deinit()")


@pytest.mark.parametrize("transpose", [False, True])
def test_demux_matrix(board, transpose):
    part = board.ctl.call("attach", part="demux_matrix", address=["P0_06", "P0_08", "P0_07"],
                          columns=["P0_26", "P0_27"])["id"]
    repl(board, "d = keypad_demux.DemuxKeyMatrix((board.D11, board.D12, board.D6), (board.D9, board.D10),"
                " transpose=%s, debounce_threshold=2)" % transpose)
    try:
        assert repl(board, "print(d.key_count)") == "16\r\n"
        for row, column in [(0, 0), (5, 1), (7, 0), (3, 1)]:
            number = row + column * 8 if transpose else column + row * 2
            expect_press_release(board, "d", part, [row, column], number)
    finally:
        repl(board, "d.deinit()")


def test_overflow_clear_and_reset(board):
    part = board.ctl.call("attach", part="button", pad="P0_04", to="low")["id"]
    repl(board, "k = keypad.Keys((board.A0,), value_when_pressed=False, max_events=1)")
    try:
        press(board, part, None, True)
        until(board, "len(k.events)")
        press(board, part, None, False)
        until(board, "k.events.overflowed")
        assert repl(board, "print(k.events.overflowed, len(k.events), k.events.get())") == \
            "True 1 <Event: key_number 0 pressed>\r\n"
        repl(board, "k.events.clear()")
        assert repl(board, "print(k.events.overflowed, len(k.events), bool(k.events))") == "False 0 False\r\n"
        # A key held at reset() is reported again.
        press(board, part, None, True)
        assert events(board, "k", 1) == "[(0, True)] 0\r\n"
        repl(board, "k.reset()")
        assert events(board, "k", 1) == "[(0, True)] 0\r\n"
        press(board, part, None, False)
        assert events(board, "k", 1) == "[(0, False)] 0\r\n"
    finally:
        repl(board, "k.deinit()")
        press(board, part, None, False)


@pytest.mark.parametrize("call, error", [
    # A tick count beyond the machine word, or none at all.
    ("keypad.Keys((board.D5,), value_when_pressed=False, interval=5e6)", "ValueError interval must be 0-4194303"),
    ("keypad.Keys((board.D5,), value_when_pressed=False, interval=float('inf'))",
     "ValueError interval must be 0-4194303"),
    ("keypad.Keys((board.D5,), value_when_pressed=False, interval=float('nan'))",
     "ValueError interval must be 0-4194303"),
    # Six bytes an event: a ring that would wrap the machine word is refused as memory that cannot be had.
    ("keypad.Keys((board.D5,), value_when_pressed=False, max_events=0x2aaaaaab)",
     "MemoryError memory allocation failed, allocating 4294967295 bytes"),
    ("keypad.Keys((board.D5,), value_when_pressed=False, max_events=0)", "ValueError max_events must be >= 1"),
    # Key numbers share their word with the pressed bit.
    ("keypad.ShiftRegisterKeys(clock=board.SCK, data=board.MOSI, latch=board.D5, key_count=40000,"
     " value_when_pressed=False)", "ValueError key_count must be <= 32768"),
    ("keypad.ShiftRegisterKeys(clock=board.SCK, data=(board.MOSI, board.MISO), latch=board.D5,"
     " key_count=(30000, 3000), value_when_pressed=False)", "ValueError key_count must be <= 32768"),
    ("keypad.ShiftRegisterKeys(clock=board.SCK, data=(board.MOSI,), latch=board.D5, key_count=(3, 5),"
     " value_when_pressed=False)", "ValueError key_count length must be 1"),
    ("keypad.Event(32768)", "ValueError key_number must be 0-32767"),
    ("keypad.Keys((board.D5, board.D5), value_when_pressed=False)", "TypeError pins contains duplicate pins"),
    ("keypad.KeyMatrix((board.D5,), (board.D6, board.D5))",
     "TypeError row_pins and column_pins contain duplicate pins"),
    ("keypad.Keys((board.D5,), value_when_pressed=False, debounce_threshold=128)",
     "ValueError debounce_threshold must be 1-127"),
])
def test_refusals(board, call, error):
    assert repl(board, "show(lambda: %s)" % call) == error + "\r\n"
    # Nothing stays claimed.
    repl(board, "keypad.Keys((board.D5, board.D6, board.SCK, board.MOSI, board.MISO), value_when_pressed=False)"
                ".deinit()")
