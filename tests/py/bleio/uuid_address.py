# UUIDs and addresses: the three ways to make a UUID and their errors, the
# two print forms, equality across sizes, hashing, pack_into's bounds; the
# Address's byte order, type range, equality and use as a dict key.
import _bleio
from _bleio import UUID, Address


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


base = "B7D10000-9E37-52A1-C40B-68D2F1A07C35"
for value in (0x180F, 0, 0xFFFF, base, base.replace("0000-", "0001-", 1), bytes(range(16))):
    u = UUID(value)
    show(lambda: (u, u.size, hex(u.uuid16)))
    show(lambda: u.uuid128)

# Each bad value and what it raises.
for value in (0x10000, -1, base[:-1], base.replace("-", "x", 1), base[:8] + base[9] + "-" + base[10:],
              "g" + base[1:], bytes(15), bytearray(17), 1.5, None, [1, 2]):
    show(lambda: UUID(value))
show(lambda: UUID())
show(lambda: UUID(1, 2))

short = UUID(0x2902)
long_zero = UUID(bytes(12) + b"\x02\x29" + bytes(2))
long_other = UUID(base)
print(short == UUID(0x2902), short == long_zero, long_zero == short, short == long_other, short != UUID(0x2903))
print(short == 0x2902, short == "2902", UUID(base) == UUID(base.lower()))
print(hash(short), hash(long_other) == hash(UUID(base)), hash(long_other))
print(len({short, UUID(0x2902), long_zero, long_other}))

buf = bytearray(20)
UUID(0x1234).pack_into(buf)
UUID(base).pack_into(buf, offset=4)
print(buf)
for offset, size in ((19, 2), (18, 2), (5, 16), (4, 16), (21, 2), (-1, 2)):
    target = bytearray(20)
    show(lambda: UUID(0x1234 if size == 2 else base).pack_into(target, offset=offset))
show(lambda: UUID(1).pack_into(b"ab"))

a = Address(bytes([1, 2, 3, 4, 5, 6]))
r = Address(b"\xff\xee\xdd\xcc\xbb\xaa", Address.RANDOM_STATIC)
print(a, a.type, a.address_bytes, r, r.type)
print(Address.PUBLIC, Address.RANDOM_STATIC, Address.RANDOM_PRIVATE_RESOLVABLE,
      Address.RANDOM_PRIVATE_NON_RESOLVABLE)
print(a == Address(bytearray([1, 2, 3, 4, 5, 6])), a == Address(bytes([1, 2, 3, 4, 5, 6]), 1), a == r, a == 5)
print(hash(a) == hash(Address(bytes([1, 2, 3, 4, 5, 6]))), hash(a) ^ hash(Address(bytes([1, 2, 3, 4, 5, 6]), 3)))
print({a: 1, r: 2}[Address(bytes([1, 2, 3, 4, 5, 6]))])
for args in ((bytes(5),), (bytes(7),), (bytes(6), 4), (bytes(6), -1), ("abcdef",), (5,)):
    show(lambda: Address(*args))
print(issubclass(_bleio.RoleError, _bleio.BluetoothError), issubclass(_bleio.SecurityError, _bleio.BluetoothError),
      issubclass(_bleio.BluetoothError, Exception))
show(lambda: _bleio.Adapter())
show(lambda: _bleio.set_adapter(None))
print(_bleio.adapter is _bleio.adapter, type(_bleio.adapter).__name__)
