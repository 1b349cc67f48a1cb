# array and bytearray: every typecode's range, conversions, comparisons by
# value, slices and views.
from array import array
from _check import table
for tc, vals in [('b', [0, 127, -128, 5]), ('B', [0, 255, 7]), ('h', [-32768, 32767, 1]), ('H', [65535, 0, 256]),
                 ('i', [-2**31, 2**31 - 1, 3]), ('I', [2**32 - 1, 0, 2**31]), ('l', [-2**31, 7]), ('L', [2**32 - 1, 9]),
                 ('q', [-2**63, 2**63 - 1, 2**40]), ('Q', [2**64 - 1, 2**40])]:
    a = array(tc, vals)
    print(tc, a, list(a), len(a), bytes(a) if tc not in 'lL' else '', a[0], a[-1], a[1:], list(reversed(a)))
    a.append(vals[0])
    a.extend(vals)
    print(a, list(a))
table([lambda: array('b', [128]), lambda: array('B', [-1]), lambda: array('I', [-1]), lambda: array('H', [65536]),
       lambda: array('h', b'\x01\x00\x02\x00'), lambda: array('h', b'\x01'), lambda: array('x'), lambda: array('i', 'ab'),
       lambda: array('f', [1])[0], lambda: array('d', [0.5, 2])[1], lambda: array('b', [1, 2]) + array('b', [3]), lambda: array('H', [256]) > array('H', [1]), lambda: array('I', [2**31]) > array('I', [1]),
       lambda: array('B', [200]) < array('B', [100]), lambda: array('H', [1, 256]) < array('H', [1, 255]),
       lambda: array('Q', [2**63]) > array('Q', [1]), lambda: array('L', [1, 2]) <= array('L', [1, 2]),
       lambda: array('b', [1, 2]) == array('b', [1, 2]), lambda: array('i', [1]) == array('i', [2]),
       lambda: array('i', [1, 2])[5], lambda: array('i', [3, 4])[-2]])
def setitem(a, i, v):
    a[i] = v
    return a
table([lambda: setitem(array('i', [1, 2]), 0, 9), lambda: setitem(array('B', [1, 2]), 1, 256), lambda: setitem(array('b', [1]), 0, -129),
       lambda: setitem(array('H', [1, 2, 3]), slice(0, 2), array('H', [7, 8])), lambda: setitem(bytearray(b'abc'), 1, 65), lambda: setitem(bytearray(b'abc'), slice(0, 1), b'XY'),
       lambda: setitem(bytearray(b'abc'), -1, 0)])
table([lambda: bytearray(3), lambda: bytearray(-1), lambda: bytearray('ab'), lambda: bytearray('ab', 'ascii'),
       lambda: bytearray(b'ab') == b'ab', lambda: bytearray(b'a') < bytearray(b'b'), lambda: bytearray(b'ab') * -1,
       lambda: bytearray(b'ab') * 2, lambda: b'b' in bytearray(b'abc'), lambda: bytearray(b'ab') + b'c',
       lambda: bytearray([1, 2, 255]), lambda: bytearray(range(3)), lambda: bytearray(b'abc')[1:], lambda: bytearray(b'abc')[-1],
       lambda: bytearray(b'xyz').find(b'z'), lambda: bytearray(b'a b').split(), lambda: bytearray(b' a ').strip(),
       lambda: bytearray(b'ab').decode(), lambda: bytearray(b'\x01\xff').hex(), lambda: hash(bytearray(b'a'))])
b = bytearray(b'abc')
m = memoryview(b)
m[0] = 65
print(b, bytes(m), m[1:][0], len(m), m[-1], bytes(m[1:3]), list(m))
table([lambda: memoryview(b'abc').__setitem__(0, 65) if False else setitem(memoryview(b'abc'), 0, 65),
       lambda: memoryview(b'abc')[1], lambda: bytes(memoryview(b'abc')[::1]), lambda: list(memoryview(array('h', [1, -2]))),
       lambda: memoryview(array('H', [1, 2]))[1], lambda: bytes(memoryview(b'xyz')[1:])])
a = array('B')
for i in range(20):
    a.append(i)
print(a, len(a), sum(a))
a.extend(range(5))
a.extend(array('B', [9, 9]))
print(a[-7:], len(a))
