# Empty buffers, including ones emptied by repetition or slicing, through
# every operation that reads their bytes.
from array import array
from _check import table
def empties():
    return [bytearray(), bytearray(b'ab') * 0, bytearray(b'ab')[1:1], bytearray(0), array('b'), array('h', [1]) * 0]
for e in empties():
    table([lambda: e, lambda: len(e), lambda: bytes(e), lambda: e == b'', lambda: e == e, lambda: list(e), lambda: bool(e),
           lambda: b'' + e if not isinstance(e, array) else e + e, lambda: e * 3, lambda: e[:], lambda: e[0],
           lambda: bytes(memoryview(e)), lambda: b'x'.join([e, e]) if not isinstance(e, array) else 0,
           lambda: e.decode() if not isinstance(e, array) else '', lambda: e.hex() if not isinstance(e, array) else '',
           lambda: e.find(b'') if not isinstance(e, array) else -1, lambda: e.count(b'a') if not isinstance(e, array) else 0,
           lambda: e.split() if not isinstance(e, array) else [], lambda: e.strip() if not isinstance(e, array) else e,
           lambda: e.replace(b'', b'-') if not isinstance(e, array) else e, lambda: e.upper() if not isinstance(e, array) else e,
           lambda: int.from_bytes(e, 'big'), lambda: str(e, 'utf-8') if not isinstance(e, array) else '', lambda: e < e if not isinstance(e, array) else False,
           lambda: b'a' in e if not isinstance(e, array) else False])
    e.extend(b'\x01\x02' if not isinstance(e, array) else [1, 2])
    print(e, len(e))
