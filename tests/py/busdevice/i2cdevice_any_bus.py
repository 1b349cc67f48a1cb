# I2CDevice over a bus written in Python: it reaches the bus only through
# its methods, so every call it makes is seen here.
from brindlex_bus_device.i2c_device import I2CDevice


class Bus:
    def __init__(self, present=(), refusals=0, probe_raises=False):
        self.present = present
        self.refusals = refusals
        self.probe_raises = probe_raises
        self.locked = False
        self.calls = []

    def try_lock(self):
        if self.refusals:
            self.refusals -= 1
            return False
        self.locked = True
        return True

    def unlock(self):
        self.locked = False

    def probe(self, address):
        self.calls.append(("probe", address, self.locked))
        if self.probe_raises:
            raise OSError(5)
        return address in self.present

    def readfrom_into(self, address, buffer, **kw):
        self.calls.append(("readfrom_into", address, sorted(kw.items())))
        buffer[0] = 0x5A

    def writeto(self, address, buffer, **kw):
        self.calls.append(("writeto", address, bytes(buffer), sorted(kw.items())))

    def writeto_then_readfrom(self, address, out_buffer, in_buffer, **kw):
        self.calls.append(("writeto_then_readfrom", address, sorted(kw.items())))


# The probe runs with the bus locked, after two refusals; the lock is given back.
bus = Bus(present=(0x48,), refusals=2)
dev = I2CDevice(bus, 0x48)
print(bus.calls, bus.locked)

# Nobody there: the text names the address; the bus is unlocked again.
bus = Bus()
try:
    I2CDevice(bus, 0x77)
except ValueError as e:
    print("ValueError:", e)
print(bus.locked)

# A probe that raises leaves the bus unlocked.
bus = Bus(present=(0x48,), probe_raises=True)
try:
    I2CDevice(bus, 0x48)
except OSError as e:
    print("OSError:", e.args)
print(bus.locked)

# Without a probe nothing is called; the address keeps its low byte.
bus = Bus()
dev = I2CDevice(bus, 0x177, probe=False)
print(bus.calls)
with dev as d:
    print(d is dev, bus.locked)
    buf = bytearray(2)
    d.readinto(buf)
    d.readinto(buf, start=1, end=2)
    d.write(b"abc", end=2)
    d.write_then_readinto(b"ab", buf)
    d.write_then_readinto(b"ab", buf, out_end=1, in_start=1)
print(bus.locked, buf)
for call in bus.calls:
    print(call)

dev = I2CDevice(i2c=Bus(present=(0x10,)), device_address=0x10, probe=True)
print(type(dev).__name__)
