# The watchdog's checks and its RAISE mode: timeouts of under a millisecond
# and beyond the 32-bit millisecond count refused (whatever the fraction),
# a mode without a timeout refused, feeding that keeps a RAISE watchdog
# quiet, the WatchDogTimeout it raises once unfed, the mode None after it,
# and a RESET the hardware cannot make leaving the mode None.
import time

import microcontroller
import watchdog

w = microcontroller.watchdog


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


print(w.mode, w.timeout, type(w).__name__)
print(watchdog.WatchDogMode.RAISE, watchdog.WatchDogMode.RESET)
print(issubclass(watchdog.WatchDogTimeout, Exception))
show(lambda: setattr(w, "mode", watchdog.WatchDogMode.RAISE))  # no timeout yet
for t in (0.0005, 0, -1, 0.001, 1, 4294967, 4294967.5, 4294968, 1e10, float("inf"), float("nan")):
    show(lambda: setattr(w, "timeout", t))
    print(t, w.timeout)
show(lambda: setattr(w, "mode", 1))
show(lambda: setattr(w, "mode", "RAISE"))

w.timeout = 0.3
w.mode = watchdog.WatchDogMode.RAISE
print(w.mode)
for _ in range(6):
    time.sleep(0.1)
    w.feed()
print("fed", w.mode)
try:
    while True:
        pass
except watchdog.WatchDogTimeout as e:
    print("timeout", repr(e), w.mode)
w.feed()  # a stopped watchdog: nothing
print(w.mode)

# A timeout past the hardware's counter: the RTOS refuses the channel.
w.timeout = 200000
show(lambda: setattr(w, "mode", watchdog.WatchDogMode.RESET))
print(w.mode)
w.mode = None
print(w.mode)
