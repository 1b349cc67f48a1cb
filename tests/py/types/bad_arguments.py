# Wrong types, sizes and values given to the constructors and methods of the
# built-in types: each ends with a result or a clean exception, never a fault.
from array import array
from collections import deque, namedtuple, OrderedDict
import io
cases = [
 "array('b', 5.5)", "array('f', 'ab')", "array('f', [1, 'a'])", "array('b', b'ab', 3)", "array(5)", "array('bb')", "array('')",
 "deque('ab', 'x')", "deque('ab', 2, 'z')", "deque(None, 2)", "namedtuple('P', 5)", "namedtuple('P', ['a', 5])", "namedtuple('P', 'a a')",
 "namedtuple('', 'a')", "namedtuple('P', '')", "namedtuple('P', 'a')(1, 2, 3)", "io.StringIO(5.5)", "io.BytesIO([1])",
 "io.StringIO().write(b'x')", "io.BytesIO().write('x')", "io.BytesIO().write(5)", "io.StringIO().read('a')", "io.BytesIO().seek('a')",
 "io.BytesIO().seek(0, 5)", "bytearray(b'a').extend(5)", "bytearray(b'a').extend([300])", "bytearray(b'a').append(-1)",
 "memoryview(5)", "memoryview(b'ab').cast('X')", "memoryview(b'ab').cast('H')[0]", "memoryview(bytearray(4)).cast('i')[0]",
 "memoryview(bytearray(4))[1:].cast('H')", "int.from_bytes(5)", "int.from_bytes(b'a', 5)", "(5).to_bytes('a')", "(5).to_bytes(2, 5)",
 "''.join(5)", "dict.fromkeys(5)", "set(5)", "frozenset(1)", "sorted(5)", "[1].sort(key=5)", "[2, 1].sort(key=5)",
 "OrderedDict(5)", "OrderedDict([1])", "dict([[1, 2, 3]])", "dict(['ab', 'cd'])", "list(5)", "tuple(5)", "range('a')", "range(1, 2, 'x')",
 "slice(1, 2, 3).indices('a')", "slice(1, 2, 3).indices(-1)", "enumerate(5)", "zip(5)", "map(5, [1])", "list(map(5, [1]))",
 "filter(None, 5)", "reversed(5)", "reversed({})", "bytes.fromhex(5)", "b'a'.decode(5)", "'a'.encode(5)", "'a'.center('x')",
 "'%d' % None", "'{:d}'.format('a')", "'{:{}}'.format('a', 'b')", "'{:{:{}}}'.format(1, 2, 3)", "'%*d' % ('a', 1)", "'%.*f' % (None, 1.0)",
 "str(b'a', 5)", "str(1, 'utf-8')", "bytes(5.5)", "bytes([1.5])", "bytearray(5.5)", "bytearray([1], 'x')", "complex(1, 'a')",
 "complex([])", "float(b'\\xff')", "int(b'\\xff')", "int('1', 2**40)", "'a' * 2**40", "[1] * 2**40", "(1,) * 2**40",
 "array('b', [1]) * 2**40", "bytearray(b'a') * 2**40", "deque((), 2**40)", "io.StringIO(2**40)", "io.BytesIO(-1)", "bytearray(2**40)",
 "array('b', range(3))[5]", "array('b', range(3))['a']", "memoryview(b'abc')[5]", "memoryview(b'abc')[::2]",
 "'abc'.split(None, 2**40)", "'abc'.replace('a', 'b', 2**40)", "'abc'.find('a', 'x')", "[].index(1, 'x')", "[1, 2].insert('a', 1)",
 "[1].pop('a')", "{}.pop()", "{}.get()", "{}.setdefault()", "{}.update(1)", "{}.update([1])", "set().update(1)", "{1}.issubset(1)",
 "1 in range(3, 2**40)", "range(2**40)", "len(range(-2**30, 2**30))", "iter(5)", "next(5)", "next(iter([]))",
]
for c in cases:
    try:
        r = eval(c)
        print('ok', c)
    except Exception as e:
        print(type(e).__name__, c)
print('done')
