# select and poll over the console streams. The run's input has ended, which
# the console reads as Ctrl-D from then on, so stdin is ready once the reader
# has seen the end; stdout answers no readiness, so waiting on it times out.
# Objects without a control operation are refused.
import io
import select
import sys

print(select.POLLIN, select.POLLOUT, select.POLLERR, select.POLLHUP)
print(select.select([sys.stdin], [], [], 5))
print(repr(sys.stdin.read(1)))
print(select.select([], [sys.stdout], [sys.stdout], 0.02))
p = select.poll()
p.register(sys.stdin)
p.register(sys.stdin, select.POLLIN)
print(p.poll(0), p.poll(10), list(p.ipoll(0, 1)))
p.modify(sys.stdin, select.POLLIN | select.POLLHUP)
p.unregister(sys.stdin)
p.unregister(sys.stdin)
print(p.poll(0), p.ipoll(0) is p)


def attempt(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


attempt(lambda: p.modify(sys.stdin, select.POLLIN))
attempt(lambda: p.register(5))
attempt(lambda: select.select([io.BytesIO()], [], [], 0))
attempt(lambda: select.select([], [], [], 0))
# Timeouts no count can hold: NaN is refused, infinity and huge values wait
# as long as a wait can (the stdin stream is ready, so they return at once).
attempt(lambda: select.select([], [], [], float("nan")))
print(select.select([sys.stdin], [], [], float("inf")))
print(select.select([sys.stdin], [], [], 1e30))
