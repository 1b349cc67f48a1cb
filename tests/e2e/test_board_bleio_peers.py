"""_bleio at the simulated board's REPL against scripted peers on the air,
as a person tries it: a phone finds the board's advertising with its exact
bytes and connects; pairing refused raises SecurityError with its text; the
sixth central is refused with 0x09; a bond made before a reset encrypts the
next link without pairing; the board scans with a prefix filter and
connects to a tag; Ctrl-C stops a pair() the phone never answers."""
import pytest

from board_repl import enter_repl, repl
from sim_board import PROMPT, SimBoard
from tindral_ble import Peer

# Waits on the board (up to 20 s) until the condition holds; prints whether it did.
UNTIL = ('exec("def until(f):\\n d = time.monotonic() + 20\\n while not f() and time.monotonic() < d:\\n'
         '  time.sleep(0.01)\\n print(f())")')
SETUP = ("import _bleio, time", "a = _bleio.adapter", UNTIL)
FLAGS = "b'\\x02\\x01\\x06'"
UNSPECIFIED = "Unspecified issue. The pairing request on the other device may have been declined or ignored."


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    enter_repl(b, *SETUP)
    yield b
    b.close()


def connect_central(board, name, address, **options):
    """A central that connects to the board's advertising; the board's connection count after it."""
    peer = Peer.central(board.ctl, name, address, **options)
    repl(board, "a.start_advertising(%s)" % FLAGS)
    peer.connect()
    peer.wait("connected")
    return peer


def test_found_connected_and_pairing_refused(board):
    phone = Peer.central(board.ctl, "phone", "C0:11:22:33:44:55", pairing="reject", reason=0x08)
    phone.scan()
    repl(board, "a.start_advertising(b'\\x02\\x01\\x06\\x05\\x09tind', scan_response=b'\\x02\\x0a\\x04')")
    assert phone.wait("adv")["data"] == "0201060509" + b"tind".hex()
    assert phone.wait("scan_rsp")["data"] == "020a04"
    phone.connect()
    phone.wait("connected")
    assert repl(board, "until(lambda: len(a.connections) == 1)") == "True\r\n"
    assert repl(board, "c = a.connections[0]; print(a.advertising, c.connected, c.paired)") == "False True False\r\n"
    assert repl(board, "show(c.pair)") == "SecurityError %s\r\n" % UNSPECIFIED
    phone.set(pairing="reject", reason=0x03)  # authentication requirements: the host's reason 4
    assert repl(board, "show(c.pair)") == "SecurityError Unknown security error: 0x0004\r\n"
    for n in range(2, 7):
        connect_central(board, "c%d" % n, "C0:11:22:33:44:%02X" % n)
    sixth = Peer(board.ctl, "c6")
    sixth.wait("disconnected", code=0x09)
    assert repl(board, "until(lambda: len(a.connections) == 5)") == "True\r\n"
    phone.disconnect()
    assert repl(board, "until(lambda: not c.connected); show(lambda: c.max_packet_length)") == \
        "True\r\nConnectionError Connection has been disconnected and can no longer be used. Create a new connection.\r\n"


def test_a_bond_survives_a_reset(board):
    phone = connect_central(board, "phone", "C0:11:22:33:44:55")
    assert repl(board, "until(lambda: a.connected); c = a.connections[0]; c.pair(); print(c.paired)") == \
        "True\r\nTrue\r\n"
    phone.wait("paired", code=1)
    keys = phone.bonds()
    phone.disconnect()
    board.reset()
    board.read_until(PROMPT)
    enter_repl(board, *SETUP)
    phone = connect_central(board, "phone", "C0:11:22:33:44:55", bonds=keys)
    phone.encrypt()
    phone.wait("encrypted")
    assert repl(board, "until(lambda: a.connected and a.connections[0].paired)") == "True\r\n"
    assert not [e for e in phone.events() if e["what"] == "paired"]


def test_the_board_scans_and_connects_as_central(board):
    tag = Peer.peripheral(board.ctl, "tag", "C0:AA:BB:CC:DD:EE")
    other = Peer.peripheral(board.ctl, "other", "C0:AA:BB:CC:DD:EF")
    tag.advertise("0201060309414243", scan_response="020a00")
    other.advertise("0201060309585958")
    line = ("r = set((e.address, e.advertisement_bytes) for e in a.start_scan(prefixes=b'\\x03\\x09AB', timeout=1)"
            " if not e.scan_response); print(r)")
    assert repl(board, line) == "{(<Address c0:aa:bb:cc:dd:ee>, b'\\x02\\x01\\x06\\x03\\tABC')}\r\n"
    address = "_bleio.Address(bytes.fromhex('eeddccbbaac0'), _bleio.Address.RANDOM_STATIC)"
    assert repl(board, "c = a.connect(%s, timeout=5); print(c.connected, a.connections == (c,))" % address) == \
        "True True\r\n"
    tag.wait("connected")
    repl(board, "c.disconnect()")
    tag.wait("disconnected", code=0x13)
    assert repl(board, "show(lambda: a.connect(_bleio.Address(bytes(6)), timeout=1))") == \
        "BluetoothError Failed to connect: timeout\r\n"


def test_ctrl_c_stops_pair(board):
    phone = connect_central(board, "phone", "C0:11:22:33:44:55", pairing="ignore")
    assert repl(board, "until(lambda: a.connected); c = a.connections[0]") == "True\r\n"
    board.write(b"c.pair()\r")
    phone.wait("security_request")
    board.write(b"\x03")
    out = board.read_until(b">>> ")
    assert b"KeyboardInterrupt" in out
    assert repl(board, "print(c.paired, c.connected)") == "False True\r\n"
