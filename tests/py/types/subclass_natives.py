# Classes derived from the built-in types: their constructors, their class
# methods called through the derived class, and methods that read the native
# value of self. bytes.fromhex through a derived class once built a bytes
# record under a Python class and faulted; bytearray.fromhex gave a corrupt
# value; str.encode and int.bit_length of a derived instance read the
# instance as if it were the value.
from array import array
from collections import OrderedDict
from _check import table
class B(bytes): pass
class BA(bytearray): pass
class S(str): pass
class I(int): pass
class F(float): pass
class T(tuple): pass
class L(list): pass
class St(set): pass
class FS(frozenset): pass
class D(dict): pass
class OD(OrderedDict): pass
class A(array): pass
class C(complex): pass
NATIVE = [bytes, bytearray, str, int, float, tuple, list, set, frozenset, dict, OrderedDict, array, complex]
def plain(x):
    # The value as its native type, so derived and built-in values print alike.
    for t in NATIVE:
        if isinstance(x, t):
            if t is array:
                return ('array', list(x))
            v = x if type(x) is t else (t(x) if t is not complex else complex(x.real, x.imag))
            if t in (dict, OrderedDict):
                return sorted(v.items())
            return sorted(v) if t in (set, frozenset) else v
    return x
def length(x):
    try:
        return len(x)
    except TypeError:
        return None
def made(f):
    return lambda: (type(f()).__name__, plain(f()), length(f()))
table([made(f) for f in [
    lambda: B.fromhex('1a2B30'), lambda: BA.fromhex('1a 2B30'), lambda: B.fromhex(''), lambda: BA.fromhex(''),
    lambda: D.fromkeys('ab'), lambda: D.fromkeys('ab', 1), lambda: OD.fromkeys('ba', 0), lambda: D.fromkeys([]),
    lambda: B(b'ab'), lambda: B('ab', 'utf-8'), lambda: B(3), lambda: B(), lambda: B([1, 2]), lambda: B(bytearray(b'x')),
    lambda: BA(b'ab'), lambda: BA(3), lambda: BA(), lambda: BA([1, 2]), lambda: BA('ab', 'utf-8'),
    lambda: S('ab'), lambda: S(), lambda: S(b'ab', 'utf-8'), lambda: S(5), lambda: S([1]),
    lambda: I('12'), lambda: I(5), lambda: I(), lambda: I(2**100), lambda: I(-7.9), lambda: I('ff', 16),
    lambda: F(1.5), lambda: F('2.5'), lambda: F(), lambda: F(3),
    lambda: T([1, 2]), lambda: T(), lambda: T('ab'), lambda: L([1, 2]), lambda: L(), lambda: L(range(3)),
    lambda: St([1, 2]), lambda: St(), lambda: FS([1, 2]), lambda: FS(), lambda: D(a=1), lambda: D([(1, 2)]),
    lambda: A('b', [1, 2]), lambda: A('h'), lambda: A('B', b'\x01\x02'), lambda: C(1, 2), lambda: C(),
]])
# int.from_bytes answers an int through any class (the class is not called).
table([lambda: (isinstance(I.from_bytes(b'\x01\x02', 'big'), int), I.from_bytes(b'\x01\x02', 'little'))])
x = B.fromhex('1a2B30')
y = BA.fromhex('1a2B30')
y.append(1)
y.extend(b'\x02')
table([lambda: x == b'\x1a+0', lambda: x + b'', lambda: x[0], lambda: list(x), lambda: x.hex(),
       lambda: hash(x) == hash(b'\x1a+0'), lambda: {b'\x1a+0': 1}[x], lambda: hash(B()) == hash(b''),
       lambda: hash(BA.fromhex('01')), lambda: bytes(y), lambda: len(y), lambda: y[-1], lambda: y.hex()])
s = S('hello')
table([lambda: s.encode(), lambda: s.encode('utf-8'), lambda: S('abc').encode('ascii'), lambda: S('').encode(),
       lambda: B(b'h\xc3\xa9').decode(), lambda: S('h\xe9').encode(), lambda: BA(b'ab').decode(), lambda: s.upper(),
       lambda: s.split('l'), lambda: s.find('l'), lambda: s[1], lambda: s[1:3], lambda: len(s)])
table([lambda: I(300).bit_length(), lambda: I(-5).bit_length(), lambda: I(0).bit_length(), lambda: I(2**70).bit_length(),
       lambda: I(300).to_bytes(2, 'big'), lambda: I(300) + 1, lambda: -I(300)])
