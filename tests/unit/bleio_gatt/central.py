# The board as central (peripheral_peer.cpp is the other side): it connects
# to a scripted peripheral, discovers its service, reads, writes, subscribes
# through a PacketBuffer, meets the peer's security, and after the peer ends
# the link hears it advertise again.
import time

import _bleio
from _bleio import UUID, Address, Characteristic, PacketBuffer

peer = Address(b"\x01\x02\x03\x04\x05\xc6", Address.RANDOM_STATIC)


# Once connected, the MTU exchange (the peer asks for 247) shows the link's ATT bearer is up.
def connect():
    while True:
        try:
            conn = _bleio.adapter.connect(peer, timeout=2)
            break
        except _bleio.BluetoothError:
            pass
    while conn.max_packet_length == 20:
        time.sleep(0.002)
    return conn


def by_uuid(items, value):
    return [i for i in items if i.uuid == UUID(value)][0]


conn = connect()
services = conn.discover_remote_services()
service = by_uuid(services, 0x181A)
assert service.remote and [c.uuid for c in service.characteristics] == [UUID(0x2A6E), UUID(0x2A6F), UUID(0x2A70)]
temp = by_uuid(service.characteristics, 0x2A6E)
secret = by_uuid(service.characteristics, 0x2A6F)
plain = by_uuid(service.characteristics, 0x2A70)
assert temp.properties == Characteristic.READ | Characteristic.WRITE | Characteristic.NOTIFY
assert [d.uuid for d in temp.descriptors] == [UUID(0x2902)] and plain.descriptors == ()
assert bytes(temp.value) == b"t=21"
# Discovered whole, in order, though it is larger than the discovery's batch.
many = by_uuid(services, 0x1826).characteristics
assert len(services) == 2 and len(many) == 100 and bytes(many[99].value) == bytes([99])
assert all(c.uuid == UUID(0x2B00 + i) for i, c in enumerate(many))
only = conn.discover_remote_services([UUID(0x1826)])
assert [s.uuid for s in only] == [UUID(0x1826)] and len(only[0].characteristics) == 100
try:
    conn.discover_remote_services([0x1826])
except TypeError as e:
    print("TypeError", e)
try:
    secret.value
except _bleio.SecurityError as e:
    print("SecurityError", e)
try:
    plain.set_cccd(notify=True)
except _bleio.BluetoothError as e:
    print("BluetoothError", e)
packets = PacketBuffer(temp, buffer_size=4)
assert packets.incoming_packet_length == 244
temp.value = b"sub"
buf = bytearray(32)
got = []
while len(got) < 3:
    n = packets.readinto(buf)
    if n:
        got.append(bytes(buf[:n]))
    else:
        time.sleep(0.002)
assert got == [b"a", b"bb", b"ccc"], got
plain.value = b"bye"
while conn.connected:
    time.sleep(0.002)
try:
    temp.value
except ConnectionError as e:
    print("ConnectionError", e)
# The peer advertises again once every reference the board held on the old
# link is gone (scanning takes none).
heard = False
while not heard:
    heard = any(e.address == peer for e in _bleio.adapter.start_scan(timeout=1))
    _bleio.adapter.stop_scan()
print("done")
