# Step-1 slice loads and stores on bytearray and array (deletion is not offered).
from array import array
B = [None, 0, 1, 3, -1, -3, 5, 20, -20]
VALUES = [b'', b'X', b'XY', bytearray(b'PQR'), b'0123456789']
for a in B:
    for b in B:
        out = []
        for v in VALUES:
            x = bytearray(b'abcde')
            x[a:b] = v
            out.append(bytes(x))
        y = array('h', [1, 2, 3, 4, 5])
        y[a:b] = array('h', [9, 8])
        print(a, b, out, bytearray(b'abcde')[a:b], list(y), list(array('h', [1, 2, 3, 4, 5])[a:b]))
x = bytearray(b'abc')
x[1:2] = x
print(x)
x += b'!'
x.extend(b'??')
x.append(33)
print(x, len(x), x.count(b'?'))
