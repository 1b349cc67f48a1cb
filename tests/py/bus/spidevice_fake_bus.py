# SPIDevice talks to its bus only through method calls, so a Python object
# stands in for the bus here and records them. The bus is never left
# locked: a configure that raises on entry, or an extra-clocks write that
# raises on exit, unlocks it before the error goes on.
from brindlex_bus_device.spi_device import SPIDevice


class FakeBus:
    def __init__(self, refusals=0, bad_configure=False, bad_write=False):
        self.calls = []
        self.locked = False
        self.refusals = refusals
        self.bad_configure = bad_configure
        self.bad_write = bad_write

    def try_lock(self):
        if self.refusals:
            self.refusals -= 1
            self.calls.append("try_lock refused")
            return False
        self.calls.append("try_lock")
        self.locked = True
        return True

    def unlock(self):
        self.calls.append("unlock")
        self.locked = False

    def configure(self, **kw):
        self.calls.append("configure " + ",".join("%s=%s" % (k, kw[k]) for k in sorted(kw)))
        if self.bad_configure:
            raise ValueError("polarity must be 0-1")

    def write(self, buf):
        self.calls.append("write " + bytes(buf).hex())
        if self.bad_write:
            raise OSError(5)


bus = FakeBus(refusals=2)
dev = SPIDevice(bus, baudrate=250000, polarity=1, phase=1, extra_clocks=9)
with dev as got:
    print("bound the bus itself:", got is bus, "locked:", bus.locked)
print(bus.calls, "locked:", bus.locked)

for extra in (0, 1, 8, 16, 17):
    bus = FakeBus()
    with SPIDevice(bus, extra_clocks=extra):
        pass
    print(extra, [c for c in bus.calls if c.startswith("write")])

bus = FakeBus(bad_configure=True)
try:
    with SPIDevice(bus, polarity=5):
        print("not reached")
except ValueError as e:
    print("configure raised:", e)
print(bus.calls, "locked:", bus.locked)

bus = FakeBus(bad_write=True)
try:
    with SPIDevice(bus, extra_clocks=1):
        pass
except OSError as e:
    print("extra clocks raised:", e)
print(bus.calls, "locked:", bus.locked)

bus = FakeBus()
try:
    with SPIDevice(bus):
        raise ValueError("body")
except ValueError as e:
    print("body raised:", e, "locked:", bus.locked)

try:
    SPIDevice(bus, chip_select=3)
except TypeError as e:
    print(e)
