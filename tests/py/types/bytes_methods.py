# The text methods on bytes and bytearray give what str gives on the same
# ASCII text, with results of the receiver's type.
TEXTS = ['', 'a', ' a  b ', 'a,,b', 'xxabcxx', 'hello world', 'a\r\nb\n', 'AbC 12']
CALLS = [('split', ()), ('split', (',',)), ('split', (' ', 1)), ('rsplit', (',', 1)), ('splitlines', ()),
         ('splitlines', (True,)), ('strip', ()), ('strip', ('xa',)), ('lstrip', ()), ('rstrip', ('x\n',)),
         ('upper', ()), ('lower', ()), ('isspace', ()), ('isalpha', ()), ('isdigit', ()), ('isupper', ()),
         ('islower', ()), ('count', ('a',)), ('count', ('',)), ('find', ('b',)), ('rfind', ('x',)), ('find', ('l', 3)),
         ('startswith', ('a',)), ('endswith', ('x',)), ('startswith', (('h', 'x'),)), ('replace', ('a', 'Q')),
         ('replace', ('x', '', 1)), ('partition', (',',)), ('rpartition', (' ',)), ('center', (12,))]
def arg(a, kind):
    if isinstance(a, str):
        return kind(a, 'ascii') if kind is not str else a
    if isinstance(a, tuple):
        return tuple(arg(x, kind) for x in a)
    return a
def text(v):
    if isinstance(v, (list, tuple)):
        return [text(x) for x in v]
    if isinstance(v, (bytes, bytearray)):
        return v.decode()
    return v
def kinds(v):
    if isinstance(v, (list, tuple)):
        return sorted(set(type(x).__name__ for x in v))
    return type(v).__name__
for t in TEXTS:
    for name, args in CALLS:
        want = getattr(t, name)(*args)
        got = [getattr(kind(t, 'ascii'), name)(*arg(args, bytes)) for kind in (bytes, bytearray)]
        print(repr(t), name, repr(want), [text(g) == text(want) for g in got], [kinds(g) for g in got])
print(b'-'.join([b'a', bytearray(b'b')]), bytearray(b'-').join([b'a', b'b']), b'x'.join([]), b'ab'.center(6))
print(bytearray(b'abc') + b'd', b'abc' + bytearray(b'd'), bytearray(b'ab') == bytearray(b'ab'), b'ab' < bytearray(b'b'))
