"""_bleio's buffers in programs on the simulated board against scripted peers:
a PacketBuffer on a peripheral's characteristics, the board being the GATT
client, writes packets with and without response that arrive whole, in order
and never over the link's MTU - 3; a CharacteristicBuffer on the program's own
characteristic streams what a central writes (readline, read, in_waiting,
the time-out), keeping a Ctrl-C byte as data since a program's buffer does not
watch for it."""
import pytest

from sim_board import PROMPT, board_at_prompt
from tindral_ble import Peer
from tindral_ble_gatt import PeerGatt

board = pytest.fixture(board_at_prompt, name="board")

SERVICE = "6e400001-b5a3-f393-e0a9-e50e24dcca9e"
WITH_RESPONSE = "6e400002-b5a3-f393-e0a9-e50e24dcca9e"
WITHOUT_RESPONSE = "6e400003-b5a3-f393-e0a9-e50e24dcca9e"

CLIENT = """import _bleio
from _bleio import UUID, Address, PacketBuffer
# The peer starts advertising once the test has added it, after the board's power-up.
conn = _bleio.adapter.connect(Address(bytes.fromhex("eeddccbbaac0"), Address.RANDOM_STATIC), timeout=30)
service = [s for s in conn.discover_remote_services() if s.uuid == UUID("%s")][0]
# Without response first: the writes with response behind them on the link
# see every earlier packet delivered before the program ends.
for ch in reversed(service.characteristics):
    pb = PacketBuffer(ch, buffer_size=2)
    print(ch.uuid, ch.properties, pb.outgoing_packet_length, conn.max_packet_length)
    for i in range(1, 41):
        size = 1 + i %% 20
        if i %% 3 == 0:
            n = pb.write(bytes([i]) * (size - 1), header=b"#")
        else:
            n = pb.write(bytes([i]) * size)
        assert n == size, (i, n)
    try:
        pb.write(bytes(21))
    except ValueError as e:
        print("ValueError", e)
print("done")
""" % SERVICE


def sent_packets():
    """What CLIENT writes to each characteristic, in order."""
    return [(b"#" + bytes([i]) * (i % 20) if i % 3 == 0 else bytes([i]) * (1 + i % 20)) for i in range(1, 41)]


def test_a_packet_buffer_writes_to_a_peripheral(board):
    board.put_files({"code.py": CLIENT})
    # An MTU of 23 makes MTU - 3 the characteristics' own 20 bytes.
    tag = Peer.peripheral(board.ctl, "tag", "C0:AA:BB:CC:DD:EE", mtu=23)
    gatt = PeerGatt(board.ctl, "tag")
    handles = gatt.serve([{"uuid": SERVICE, "characteristics": [
        {"uuid": WITH_RESPONSE, "props": 0x08, "max_length": 20},
        {"uuid": WITHOUT_RESPONSE, "props": 0x04, "max_length": 20}]}])
    tag.advertise("020106")
    out = board.read_until(PROMPT).decode()
    assert "UUID('%s') 32 20 20\r\n" % WITHOUT_RESPONSE in out
    assert "UUID('%s') 16 20 20\r\n" % WITH_RESPONSE in out
    assert out.count("ValueError Total data to write is larger than outgoing_packet_length\r\n") == 2
    assert "done\r\n" in out
    with_response, without_response = handles[0][1]
    for handle in (without_response, with_response):
        got = gatt.writes(handle)
        assert got == sent_packets()
        assert max(len(p) for p in got) <= 23 - 3


SERVER = """import _bleio, time
from _bleio import UUID, Service, Characteristic, CharacteristicBuffer
a = _bleio.adapter
s = Service(UUID("%s"))
rx = Characteristic.add_to_service(s, UUID("%s"), max_length=20,
                                   properties=Characteristic.WRITE | Characteristic.WRITE_NO_RESPONSE)
cb = CharacteristicBuffer(rx, timeout=0.5, buffer_size=64)
a.start_advertising(b"\\x02\\x01\\x06")

def wait_for(n):
    while cb.in_waiting < n:
        time.sleep(0.005)

wait_for(9)
print("line", cb.readline(), cb.in_waiting)
wait_for(5)
print("read", cb.read(5), cb.in_waiting)
wait_for(3)
t = time.monotonic()
got = cb.read(10)
print("short", got, time.monotonic() - t >= 0.45)
wait_for(3)
print("ctrl-c", cb.read(3))
wait_for(2)
cb.reset_input_buffer()
print("reset", cb.in_waiting, cb.read(1))
""" % (SERVICE, WITH_RESPONSE)


def test_a_characteristic_buffer_streams_a_centrals_writes(board):
    board.put_files({"code.py": SERVER})
    phone = Peer.central(board.ctl, "phone", "C0:11:22:33:44:55")
    phone.connect()
    phone.wait("connected")
    gatt = PeerGatt(board.ctl, "phone")
    [rx] = gatt.characteristics(1, 0xFFFF, uuid=WITH_RESPONSE)
    handle = rx["value_handle"]

    def command(data):
        while gatt.write_command(handle, data) != 0:
            pass

    gatt.write(handle, b"hello\nwor")
    board.read_until(b"line b'hello\\n' 3\r\n")
    command(b"ld")
    board.read_until(b"read b'world' 0\r\n")
    # Fewer bytes than asked for: read() gives them once its time-out has passed.
    gatt.write(handle, b"abc")
    board.read_until(b"short b'abc' True\r\n")
    gatt.write(handle, b"a\x03b")
    board.read_until(b"ctrl-c b'a\\x03b'\r\n")
    command(b"zz")
    board.read_until(b"reset 0 b''\r\n")
