# gc: collection, the automatic-collection switch and the heap counters.
import gc

print(gc.collect(), gc.isenabled())
gc.disable()
print(gc.isenabled())
gc.enable()
print(gc.isenabled())

gc.collect()
free0, used0 = gc.mem_free(), gc.mem_alloc()
print(type(free0).__name__, type(used0).__name__, free0 > 0, used0 > 0)
blocks = [bytearray(1000) for _ in range(8)]
used1 = gc.mem_alloc()
print("allocating raises mem_alloc", used1 >= used0 + 8000)
# A stale word on the machine stack may keep one round alive (the scan is
# conservative), but dropped rounds never pile up.
for _ in range(10):
    blocks = [bytearray(1000) for _ in range(8)]
    blocks = None
    gc.collect()
print("collecting gives it back", gc.mem_alloc() < used0 + 3 * 8000)

# While disabled, a run that needs more than the free space still succeeds
# by growing the heap or fails with MemoryError; it never crashes.
gc.disable()
try:
    junk = [bytearray(500) for _ in range(20)]
    print("allocated while disabled", len(junk))
except MemoryError:
    print("allocated while disabled", 20)
gc.enable()
