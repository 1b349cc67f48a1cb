# Local services, characteristics, descriptors and buffers without a peer:
# the argument checks, the fixed-length zero value, printing, the packet
# rings the 16-bit indices cannot address, and deinit.
from _bleio import UUID, Attribute, Characteristic, CharacteristicBuffer, Descriptor, PacketBuffer, Service


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


service = Service(UUID(0x180F))
print(service, service.remote, service.secondary, service.characteristics)
fixed = Characteristic.add_to_service(service, UUID(0x2A19), properties=Characteristic.READ,
                                      max_length=4, fixed_length=True)
print(fixed, fixed.properties, bytes(fixed.value), fixed.descriptors)
notify = Characteristic.add_to_service(service, UUID(0x2A1A),
                                       properties=Characteristic.NOTIFY | Characteristic.WRITE,
                                       max_length=8, initial_value=b"abc", user_description="Power")
print(len(service.characteristics), notify.descriptors, bytes(notify.descriptors[0].value))
# No subscriber: the value is kept, nothing is sent.
notify.value = b"0123456789"
print(bytes(notify.value))
notify.set_cccd(notify=True)

for kw in (dict(properties=64), dict(properties=-1), dict(read_perm=5), dict(write_perm=0x51),
           dict(max_length=-1), dict(max_length=2, initial_value=b"abc"),
           dict(fixed_length=True, max_length=2, initial_value=b"a"), dict(user_description=5)):
    show(lambda: Characteristic.add_to_service(service, UUID(0x2A1B), **kw))
show(lambda: Characteristic.add_to_service(UUID(1), UUID(0x2A1B)))
show(lambda: Characteristic.add_to_service(service, 0x2A1B))
show(lambda: Characteristic())

d = Descriptor.add_to_characteristic(fixed, UUID(0x2904), initial_value=b"xy", max_length=4)
print(d, bytes(d.value), d.characteristic is fixed, len(fixed.descriptors))
d.value = b"123456"
print(bytes(d.value))
show(lambda: Descriptor.add_to_characteristic(service, UUID(0x2904)))
show(lambda: Descriptor.add_to_characteristic(fixed, UUID(0x2904), fixed_length=True, max_length=3))

packets = PacketBuffer(notify, buffer_size=3)
print(packets.incoming_packet_length, packets.readinto(bytearray(8)))
show(lambda: packets.outgoing_packet_length)
print(packets.write(b"x"))
show(lambda: PacketBuffer(fixed, buffer_size=1).write(b"x"))
# Rings of 32768 bytes or more are refused, whatever the product's parts.
for size, packet in ((1489, 20), (1490, 20), (1, 32765), (1, 32766), (0, 20)):
    show(lambda: PacketBuffer(notify, buffer_size=size, max_packet_size=packet).incoming_packet_length)
show(lambda: PacketBuffer(notify, buffer_size=1, max_packet_size=0))

stream = CharacteristicBuffer(notify, timeout=0, buffer_size=8)
print(stream.in_waiting, stream.read(3))
show(lambda: stream.write(b"x"))
show(lambda: CharacteristicBuffer(notify, timeout=-1))
stream.deinit()
show(lambda: stream.in_waiting)

packets.deinit()
show(lambda: packets.readinto(bytearray(4)))
notify.deinit()
show(lambda: notify.value)
show(lambda: PacketBuffer(notify, buffer_size=1))
service.deinit()
show(lambda: Characteristic.add_to_service(service, UUID(0x2A1B)))
print(Attribute.NO_ACCESS, Attribute.OPEN, Attribute.ENCRYPT_NO_MITM, Attribute.ENCRYPT_WITH_MITM,
      Attribute.LESC_ENCRYPT_WITH_MITM, Attribute.SIGNED_NO_MITM, Attribute.SIGNED_WITH_MITM)
print(Characteristic.BROADCAST, Characteristic.INDICATE, Characteristic.NOTIFY, Characteristic.READ,
      Characteristic.WRITE, Characteristic.WRITE_NO_RESPONSE)
