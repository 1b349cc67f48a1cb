# tindral-run: --wire keys_bench.json
# Events and queues: the texts, equality without timestamps, hashes, get and
# get_into on an empty queue; a key held down when its scanner starts gives
# no press until reset(); the matrices' key-number arithmetic. The scanners
# keep scanning from the tick while the heap collects around them.
import board
import gc
import keypad
import time


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


a = keypad.Event(3, True, timestamp=1)
b = keypad.Event(3, True, timestamp=99)
print(a, keypad.Event(0, False), keypad.Event())
print(a == b, a == 3, a == keypad.Event(3, False), a != b)
print(hash(a), hash(keypad.Event(3, False)), a.timestamp, b.released)
print(len({a, b, keypad.Event(3, False)}))
show(lambda: keypad.Event(-1))
show(lambda: keypad.Event(timestamp="x"))
print(keypad.Event(timestamp=2 ** 40).timestamp)
show(lambda: keypad.Event(timestamp=2.5))

k = keypad.Keys((board.D5, board.D6), value_when_pressed=False, interval=0)
m = keypad.KeyMatrix((board.D11, board.D12), (board.D9, board.D10, board.D13))
for _ in range(3):
    gc.collect()
    time.sleep(0.01)
q = k.events
e = keypad.Event(9, False, timestamp=5)
print(len(q), bool(q), q.get(), q.get_into(e), e, e.timestamp)
show(lambda: q.get_into(3))
k.reset()
deadline = time.monotonic() + 10
while not q and time.monotonic() < deadline:
    gc.collect()
print(q.get_into(e), e, len(q), q.overflowed)
print(m.key_count, m.key_number_to_row_column(4), m.row_column_to_key_number(1, 2))
show(lambda: m.row_column_to_key_number(2, 0))
show(lambda: m.row_column_to_key_number(0, 3))
with m:
    pass
show(lambda: m.events)
k.deinit()
k.deinit()
show(lambda: k.reset())
print(len(q))
