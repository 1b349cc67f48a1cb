# The microcontroller module: the processor's facts, the enums, the busy
# wait (a negative delay is refused at once, not taken as an hour-long
# unsigned wait), the run-mode check and the critical section's nesting.
import microcontroller as mc
import time

cpu = mc.cpu
print(cpu.frequency, cpu.temperature, cpu.voltage, cpu.architecture)
print(type(cpu.uid).__name__, len(cpu.uid), cpu.uid == cpu.uid)
print(cpu.reset_reason in (mc.ResetReason.POWER_ON, mc.ResetReason.UNKNOWN))
print(mc.ResetReason.SOFTWARE, mc.ResetReason.RESCUE_DEBUG, mc.RunMode.SAFE_MODE, mc.RunMode.UF2)
print(type(cpu).__name__, isinstance(cpu, mc.Processor), type(mc.pin.P0_00) is mc.Pin)
print([n for n in dir(mc.pin) if not n.startswith("_")] == ["P%d_%02d" % (p // 32, p % 32) for p in range(48)])

start = time.monotonic_ns()
mc.delay_us(20000)
print("waited", time.monotonic_ns() - start >= 19_900_000)  # the clock counts in 1/32768 s
for bad in (-1, -1_000_000_000):
    try:
        mc.delay_us(bad)
    except ValueError as e:
        print("delay", bad, e)
print("refused at once", time.monotonic_ns() - start < 5_000_000_000)

for bad in (None, 1, mc.ResetReason.SOFTWARE):
    try:
        mc.on_next_reset(bad)
    except ValueError as e:
        print("run mode", e)
mc.on_next_reset(mc.RunMode.BOOTLOADER)
mc.on_next_reset(mc.RunMode.NORMAL)

mc.disable_interrupts()
mc.disable_interrupts()
mc.enable_interrupts()
mc.enable_interrupts()
print("balanced")
try:
    mc.Pin()
except TypeError as e:
    print("Pin()", e)
print(mc.pin.P1_15 is mc.pin.P1_15, mc.pin.P1_15 == mc.pin.P1_14)
