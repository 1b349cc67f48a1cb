# The board's side of the GATT session (central.cpp is the other): a
# battery-level characteristic a central reads, writes and subscribes to, and
# a stream characteristic a PacketBuffer reads and notifies through.
import time

import _bleio
from _bleio import UUID, Characteristic, PacketBuffer, Service


def wait(cond):
    while not cond():
        time.sleep(0.002)


service = Service(UUID(0x180F))
level = Characteristic.add_to_service(
    service, UUID(0x2A19),
    properties=Characteristic.READ | Characteristic.WRITE | Characteristic.NOTIFY,
    max_length=100, initial_value=b"hello", user_description="Level")
stream = Characteristic.add_to_service(
    service, UUID(0x2A1A),
    properties=Characteristic.WRITE_NO_RESPONSE | Characteristic.NOTIFY, max_length=64)
packets = PacketBuffer(stream, buffer_size=4)
# What discovery must find: the service's 2 + 4 + 3 attributes.
assert [bytes(d.value) for d in level.descriptors] == [b"Level"]

_bleio.adapter.start_advertising(b"\x02\x01\x06\x05\x09gatt")
wait(lambda: _bleio.adapter.connected)

# The central writes 2 bytes at offset 0 of the 5: the rest stays.
wait(lambda: bytes(level.value[:2]) == b"go")
assert bytes(level.value) == b"gollo", bytes(level.value)
for i in range(5):
    level.value = bytes([i]) * 3

# Three packets written without response, each read back whole.
buf = bytearray(64)
got = []
while len(got) < 3:
    n = packets.readinto(buf)
    if n:
        got.append(bytes(buf[:n]))
    else:
        time.sleep(0.002)
assert got == [b"p1", b"p22", b"p333"], got

# The central holds the board's transmit pool meanwhile: the sends retry.
assert packets.outgoing_packet_length == 20
for i in range(12):
    while packets.write(bytes([i]) * 10, header=b"#") == 0:
        time.sleep(0.002)

level.value = bytes(range(100))
wait(lambda: bytes(level.value[:3]) == b"end")
print("done")
