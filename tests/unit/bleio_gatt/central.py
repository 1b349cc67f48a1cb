# The board as central (peripheral_peer.cpp is the other side): it connects
# to a scripted peripheral, discovers its service, reads, writes, subscribes
# through a PacketBuffer, meets the peer's security, and after the peer ends
# the link connects again.
import time

import _bleio
from _bleio import UUID, Address, PacketBuffer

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
print(service, service.remote, [c.uuid for c in service.characteristics])
temp = by_uuid(service.characteristics, 0x2A6E)
secret = by_uuid(service.characteristics, 0x2A6F)
plain = by_uuid(service.characteristics, 0x2A70)
print(temp.properties, [d.uuid for d in temp.descriptors], plain.descriptors)
print(bytes(temp.value))
try:
    secret.value
except _bleio.SecurityError as e:
    print("SecurityError", e)
try:
    plain.set_cccd(notify=True)
except _bleio.BluetoothError as e:
    print("BluetoothError", e)
packets = PacketBuffer(temp, buffer_size=4)
print(packets.incoming_packet_length)
temp.value = b"sub"
buf = bytearray(32)
got = []
while len(got) < 3:
    n = packets.readinto(buf)
    if n:
        got.append(bytes(buf[:n]))
    else:
        time.sleep(0.002)
print(got)
plain.value = b"bye"
while conn.connected:
    time.sleep(0.002)
try:
    temp.value
except ConnectionError as e:
    print("ConnectionError", e)
# The peer advertises again once every reference the board held on the old link is gone.
conn = connect()
print(len(conn.discover_remote_services([UUID(0x181A)])))
conn.disconnect()
print("done")
