# hasattr answers as dir() lists: a property or __getattr__ that raises an
# ordinary exception means "no attribute" (CPython lets any but
# AttributeError through). Ctrl-C, sys.exit() and the like still stop both.
import sys


class Failing:
    ok = 1

    @property
    def value(self):
        raise ValueError("broken")

    @property
    def missing(self):
        raise AttributeError("missing")

    stop = None

    def __getattr__(self, name):
        if self.stop is not None and name == "stop_now":
            self.stop()
        raise TypeError(name)


def interrupt():
    raise KeyboardInterrupt


f = Failing()
print([hasattr(f, name) for name in ("ok", "value", "missing", "other")])
print("value" in dir(f), "ok" in dir(f))
for stop in (interrupt, lambda: sys.exit(3)):
    f.stop = stop
    for name, probe in (("hasattr", lambda: hasattr(f, "stop_now")), ("getattr", lambda: getattr(f, "stop_now", 0)),
                        ("dir", lambda: dir(f))):
        try:
            probe()
        except BaseException as e:
            print(name, type(e).__name__)
