# The adapter's argument checks, each bad call beside what it raises, in the
# order a program meets them; the name's 28-byte limit; the advertising
# payloads the host is never given; and the connection-free properties.
import _bleio

a = _bleio.adapter
flags = b"\x02\x01\x06"


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


print(a.enabled, a.advertising, a.connected, a.connections)
show(lambda: setattr(a, "address", None))
name = a.name
a.name = "x" * 30
print(a.name, len(a.name))
a.name = "caf\u00e9" * 7
print(a.name, len(a.name.encode()))
a.name = name
print(a.name == name)
show(lambda: setattr(a, "name", 5))

cases = [
    lambda: a.start_advertising(5),
    lambda: a.start_advertising(flags, scan_response=5),
    lambda: a.start_advertising(flags, interval=0.019),
    lambda: a.start_advertising(flags, interval=10.25),
    lambda: a.start_advertising(flags, interval="fast"),
    lambda: a.start_advertising(flags, timeout=-1),
    lambda: a.start_advertising(bytes(32), scan_response=flags),
    lambda: a.start_advertising(flags, connectable=False, directed_to=_bleio.Address(bytes(6))),
    lambda: a.start_advertising(flags, directed_to=b"123456"),
    lambda: a.start_advertising(bytes(32), connectable=False),
    lambda: a.start_advertising(flags, scan_response=bytes(32)),
    lambda: a.start_advertising(flags, timeout=5),
    lambda: a.start_advertising(flags, anonymous=True),
    lambda: a.start_advertising(b""),
    lambda: a.start_advertising(b"\x05\x09ab"),
    lambda: a.start_advertising(flags, scan_response=b"\x03\x09a"),
    lambda: a.start_scan(interval=0.001),
    lambda: a.start_scan(interval=41),
    lambda: a.start_scan(timeout=-1),
    lambda: a.start_scan(timeout=0.05),
    lambda: a.start_scan(window=0.2),
    lambda: a.start_scan(buffer_size=0),
    lambda: a.start_scan(prefixes=5),
    lambda: a.start_scan(timeout=70000),
    lambda: a.connect(b"123456", timeout=1),
    lambda: a.connect(_bleio.Address(bytes(6))),
    lambda: a.connect(_bleio.Address(bytes(6)), timeout=-1),
]
for case in cases:
    show(case)
print(a.advertising)
a.start_advertising(flags + b"\x03\x09hi", scan_response=b"\x02\x0a\x00")
print(a.advertising)
show(lambda: a.start_advertising(flags))
a.stop_advertising()
print(a.advertising)
a.start_advertising(flags, connectable=False, interval=10.24, tx_power=-8)
show(lambda: a.start_advertising(flags))
a.stop_advertising()
a.stop_scan()
a.enabled = False
print(a.enabled, a.connections, a.connected)
a.enabled = True
print(a.enabled)
