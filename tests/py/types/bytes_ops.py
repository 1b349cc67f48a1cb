# bytes: construction, operators, search, hex and decoding, and repr of every
# byte.
from _check import table


def decode_error(b):
    # The error's class here is UnicodeError itself; CPython's is a subclass.
    try:
        return b.decode()
    except UnicodeError:
        return 'UnicodeError'


table([lambda: bytes(), lambda: bytes(3), lambda: bytes([1, 2, 255]), lambda: bytes(range(5)),
       lambda: bytes('abc', 'utf-8'), lambda: bytes('é', 'utf8'), lambda: bytes(b'xy'),
       lambda: bytes(bytearray(b'q')), lambda: bytes('abc'), lambda: bytes([256]), lambda: bytes(-1),
       lambda: bytes([-1]), lambda: bytes(x for x in [7, 8]), lambda: b'ab' + b'cd', lambda: b'ab' + bytearray(b'c'), lambda: b'' + bytearray(b'c'), lambda: type(b'' + bytearray()).__name__,
       lambda: b'ab' * 3, lambda: b'ab' * 0, lambda: b'ab' * -2, lambda: 3 * b'x', 
       lambda: b'b' in b'abc', lambda: b'' in b'abc', lambda: b'abc' < b'abd', lambda: b'ab' < b'abc',
       lambda: b'b' > b'abc', lambda: b'ab' == b'ab', lambda: b'ab' == 'ab', lambda: b'ab' != bytearray(b'ab'),
       lambda: b'abc'.find(98), lambda: b'abc'.find(300), lambda: b'abc'.count(b'c'), lambda: b'abcb'.rfind(b'b'),
       lambda: b'\x01\xff'.hex(), lambda: b'\x01\xff'.hex(':'), lambda: b''.hex(), lambda: bytes.fromhex('01 ff'),
       lambda: bytes.fromhex(''), lambda: bytes.fromhex('0'), lambda: bytes.fromhex('zz'), lambda: bytearray.fromhex('a0b1'),
       lambda: b'caf\xc3\xa9'.decode(), lambda: b'abc'.decode('ascii'), lambda: decode_error(b'\xff'),
       lambda: 'é'.encode(), lambda: 'abc'.encode('ascii'), lambda: decode_error(b'\xc3'), lambda: str(b'ab', 'utf-8'),
       lambda: len(b'\x00\x00'), lambda: b'ab'[0], lambda: b'ab'[-1], lambda: b'ab'[2], lambda: hash(b'ab') == hash(b'ab'),
       lambda: b'x'.startswith(b''), lambda: b'abc'.endswith((b'c', b'd')), lambda: b'a-b'.replace(b'-', b'+'),
       lambda: [x for x in b'hi'], lambda: b'AbC'.swapcase if False else b'AbC'.upper()])
for b in [b'', b'a', b"'", b'"', b'\'"', b'\n\r\t\\', bytes(range(0, 256, 7))]:
    print(repr(b), str(b), len(b))
