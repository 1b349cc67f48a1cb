"""busio.UART on the simulated board as a maker uses it: programs on the
drive talk through peers on the UART's pads (a jumper from TX to RX, a
scripted peer), at several baud rates and framings, with timeouts and flow
control; the wire itself is judged by sigrok's UART decoder."""
import os
import subprocess
import sys
import time

import pytest

from sim_board import board_at_prompt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive  # noqa: E402

DONE = b"Code done running."
TX, RX, RTS, CTS = "P0_25", "P0_24", "P0_26", "P0_27"   # board.TX, board.RX, board.D9, board.D10


board = pytest.fixture(board_at_prompt, scope="module", name="board")


@pytest.fixture
def peers(board):
    ids = []

    def attach(kind, **options):
        ids.append(board.ctl.call("uart_attach", peer=kind, tx=options.pop("tx", TX), rx=options.pop("rx", RX),
                                  **options)["id"])
        return ids[-1]
    yield attach
    for i in ids:
        board.ctl.call("uart_detach", id=i)


def run(board, code, until=DONE):
    """Puts `code` on the drive as code.py (auto-reload runs it); its output up to `until`."""
    board.drain(0.1)
    Drive(board.ctl).copy_in({"code.py": code.encode()})
    out = board.read_until(until)
    return out.split(b"code.py output:\r\n")[-1]


FRAMINGS = [
    (1200, "None", 1), (9600, "None", 1), (9600, "busio.UART.Parity.EVEN", 1),
    (19200, "busio.UART.Parity.ODD", 2), (115200, "None", 2), (1000000, "busio.UART.Parity.EVEN", 2),
]

LOOPBACK = """import board, busio, time
u = busio.UART(board.TX, board.RX, baudrate={baud}, parity={parity}, stop={stop}, timeout=0.5)
print("baud", u.baudrate, u.timeout)
u.write(b"hello uart")
print("read", u.read(10))
u.write(b"line one\\nline two\\n")
print("lines", u.readline(), u.readline())
buf = bytearray(4)
u.write(b"abcd")
print("into", u.readinto(buf), buf)
u.write(b"xyz")
while u.in_waiting < 3:
    pass
print("waiting", u.in_waiting)
u.reset_input_buffer()
print("after reset", u.in_waiting)
t = time.monotonic()
print("nothing", u.read(5), time.monotonic() - t >= 0.45)
u.timeout = 0.1
u.write(b"abc")
print("short", u.read(10))
u.deinit()
"""


@pytest.mark.parametrize("baud,parity,stop", FRAMINGS)
def test_loopback_through_a_jumper(board, peers, baud, parity, stop):
    peers("jumper")
    out = run(board, LOOPBACK.format(baud=baud, parity=parity, stop=stop))
    expected = (b"baud %d 0.5\r\nread b'hello uart'\r\nlines b'line one\\n' b'line two\\n'\r\n"
                b"into 4 bytearray(b'abcd')\r\nwaiting 3\r\nafter reset 0\r\nnothing b'' True\r\n"
                b"short b'abc'\r\n" % baud)
    assert out.startswith(expected), out


def test_the_scripted_peer_answers_and_sees_what_was_sent(board, peers):
    peer = peers("scripted", line="19200 8E1", rules=[{"expect": "AT\r", "reply": "OK\r\n"}])
    out = run(board, """import board, busio
u = busio.UART(board.TX, board.RX, baudrate=19200, parity=busio.UART.Parity.EVEN)
u.write(b"AT\\r")
print(u.readline())
""")
    assert out.startswith(b"b'OK\\r\\n'\r\n"), out
    got = board.ctl.call("uart_read", id=peer)
    assert got["text"] == "AT\r" and got["framing_errors"] == 0 and got["parity_errors"] == 0, got


def test_a_line_mismatch_garbles_both_ways(board, peers):
    peer = peers("scripted", line="19200 8N1")
    out = run(board, """import board, busio
u = busio.UART(board.TX, board.RX, baudrate=9600, timeout=0.2)
u.write(b"hello")
print(u.read(5) == b"hello")
""")
    assert out.startswith(b"False\r\n"), out
    got = board.ctl.call("uart_read", id=peer)
    assert got["text"] != "hello", got


def test_flow_control_holds_the_transmitter_while_cts_is_high(board, peers):
    # More than the transmit FIFO holds, so the write waits for the wire.
    text = "held back by the peer until it lets go"
    peer = peers("scripted", cts=CTS)
    board.ctl.call("uart_hold", id=peer, held=True)
    board.drain(0.1)
    Drive(board.ctl).copy_in({"code.py": b"""import board, busio
u = busio.UART(board.TX, board.RX, rts=board.D9, cts=board.D10)
print("writing")
print("wrote", u.write(b"%s"))
""" % text.encode()})
    board.read_until(b"writing\r\n")
    assert b"wrote" not in board.drain(0.3)
    assert board.ctl.call("uart_read", id=peer)["text"] == ""
    board.ctl.call("uart_hold", id=peer, held=False)
    assert b"wrote %d\r\n" % len(text) in board.read_until(DONE)
    assert board.ctl.call("uart_read", id=peer)["text"] == text


ERRORS = [
    ("busio.UART()", "ValueError: tx and rx cannot both be None"),
    ("busio.UART(board.TX, board.TX)", "ValueError: Invalid pins"),
    ("busio.UART(board.TX, bits=7)", "ValueError: bits must be 8"),
    ("busio.UART(board.TX, bits=10)", "ValueError: bits must be 5-9"),
    ("busio.UART(board.TX, stop=3)", "ValueError: stop must be 1-2"),
    ("busio.UART(board.TX, timeout=101)", "ValueError: timeout must be 0-100"),
    ("busio.UART(board.TX, timeout=float('nan'))", "ValueError: timeout must be 0-100"),
    ("busio.UART(board.TX, receiver_buffer_size=0)", "ValueError: receiver_buffer_size must be 1-65535"),
    ("busio.UART(board.TX, rs485_dir=board.D9)", "NotImplementedError: RS485"),
    ("a = busio.UART(board.TX); b = busio.UART(board.D9); busio.UART(board.D10)",
     "ValueError: All UART peripherals are in use"),
]


def test_constructor_checks_and_messages(board):
    program = "import board, busio\n"
    for i, (call, _) in enumerate(ERRORS):
        program += "try:\n    %s\nexcept Exception as e:\n    print(%d, type(e).__name__ + ': ' + str(e))\n" % (call, i)
    program += """a.deinit()
b.deinit()
u = busio.UART(board.TX, timeout=100.5)
print("timeout", u.timeout)
u.deinit()
u = busio.UART(board.TX, timeout=-0.5)
print("timeout", u.timeout)
print(busio.UART.Parity.EVEN, busio.UART.Parity.ODD)
u.deinit()
try:
    u.read(1)
except ValueError as e:
    print("deinited", e)
"""
    out = run(board, program).decode()
    for i, (_, message) in enumerate(ERRORS):
        assert "%d %s\r\n" % (i, message) in out, (i, out)
    assert "timeout 100.5\r\ntimeout 0.0\r\nbusio.UART.Parity.EVEN busio.UART.Parity.ODD\r\n" in out, out
    assert "deinited" in out, out


def test_board_uart_is_a_singleton_released_at_the_end(board, peers):
    peers("jumper")
    out = run(board, """import board
u = board.UART()
print(u is board.UART(), u.baudrate, u.timeout)
u.write(b"board")
print(u.read(5))
""")
    assert out.startswith(b"True 9600 1.0\r\nb'board'\r\n"), out
    out = run(board, """import board, busio
u = busio.UART(board.TX, board.RX)
print("free again")
""")
    assert out.startswith(b"free again\r\n"), out


SIGROK_PARITY = {"None": "none", "busio.UART.Parity.EVEN": "even", "busio.UART.Parity.ODD": "odd"}


@pytest.mark.parametrize("baud,parity,stop", FRAMINGS)
def test_sigrok_decodes_the_tx_trace_as_the_bytes_written(board, baud, parity, stop, tmp_path):
    data = bytes([0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80]) + b"Tindral UART"
    # The previous program's UART lets go of TX after its output ends: the
    # trace starts once it has, so the line only rises for this program's UART.
    deadline = time.monotonic() + 60
    while board.ctl.call("pads_read", pad=TX)["chip"] != "none":
        assert time.monotonic() < deadline, "the previous UART never let go of TX"
        time.sleep(0.02)
    # The line's pull-up keeps it idle once the program's UART lets go of TX at
    # its end, which may come before the trace stops: a floating line would
    # fall and read as one more (zero) byte.
    board.ctl.pads_drive(TX, "pull_up", by="line pull-up")
    try:
        board.ctl.call("pads_trace", op="start", pads=[TX])
        run(board, """import board, busio
u = busio.UART(board.TX, board.RX, baudrate=%d, parity=%s, stop=%d)
print("wrote", u.write(%r))
""" % (baud, parity, stop, data))
        board.ctl.call("pads_trace", op="stop")
        vcd = str(tmp_path / "tx.vcd")
        # A time unit of at most a fiftieth of a bit, so each edge lies where the board put it.
        unit = 10 ** (len(str(10 ** 9 // baud // 50)) - 1)
        board.ctl.call("pads_trace", op="write", path=vcd, timescale_ns=unit)
        decoder = "uart:tx=%s:baudrate=%d:parity=%s:stop_bits=%d.0" % (TX, baud, SIGROK_PARITY[parity], stop)
        out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", decoder, "-A", "uart=tx-data"],
                             capture_output=True, text=True, check=True).stdout
        decoded = bytes(int(line.split(":")[1], 16) for line in out.splitlines() if line.startswith("uart"))
    finally:
        board.ctl.pads_drive(TX, "none", by="line pull-up")
    assert decoded == data, out
