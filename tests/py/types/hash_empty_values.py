# Empty and zero values of every hashable kind, made every way they can be
# made (constants, constructors, slices, decoding): each hashes, hashes like
# its equal twins, and serves as a dict key and set member. The constant
# empty bytes once had no hash stored and faulted when one was written.
from _check import table
empties = [
    lambda: b'', lambda: bytes(), lambda: bytes(0), lambda: bytes([]), lambda: bytes(b''),
    lambda: b'a'[:0], lambda: b'ab'[2:], lambda: bytes(bytearray()), lambda: bytes.fromhex(''),
    lambda: ''.encode(), lambda: b'x'.strip(b'x'), lambda: b'' * 3, lambda: b''.join([]),
    lambda: '', lambda: str(), lambda: 'a'[:0], lambda: b''.decode(), lambda: str(b'', 'utf-8'),
    lambda: ''.join([]), lambda: 'ab'.replace('ab', ''),
    lambda: (), lambda: tuple(), lambda: tuple([]), lambda: (1,)[:0],
    lambda: frozenset(), lambda: frozenset([]), lambda: frozenset(''),
    lambda: 0, lambda: 0.0, lambda: -0.0, lambda: False, lambda: 0j, lambda: int('0'), lambda: 2**100 - 2**100,
]
for make in empties:
    x = make()
    table([lambda: hash(x) == hash(make()), lambda: {x: 1}[make()], lambda: make() in {x},
           lambda: len({x, make()})])
print(hash(b'') == hash(''), hash(0) == hash(0.0) == hash(False) == hash(0j))
d = {b'': 'b', '': 's', (): 't', frozenset(): 'f', 0: 'z'}
print(sorted(d.values()), d[b'a'[:0]], d['a'[1:]], d[()[:]], d[frozenset('')], d[-0.0])
