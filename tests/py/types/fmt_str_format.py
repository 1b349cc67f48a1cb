# str.format: every spec field on ints and text, argument numbering and its
# errors.
from _check import table
for spec in ['', '5', '<5', '>5', '^5', '*^6', '-<4', '05', '+', ' ', '+06', '=+6', 'x', 'X', '#x', '#X', 'o', '#o',
             'b', '#b', '_b', '_x', ',', '10,', 'd', 'n', '08b', '#010x', 'c', '+d', '^+7', '0<5', 'x^7']:
    cases = [0, 1, -1, 42, -42, 255, 2**31, -2**40, True]
    out = []
    for v in cases:
        try:
            out.append(('{:' + spec + '}').format(v))
        except Exception as e:
            out.append(type(e).__name__)
    print(repr(spec), out)
for spec in ['', '5', '<5', '>5', '^5', '*^6', '.2', '6.3', 's', '>3s', '.0', '#<4']:
    print(repr(spec), [('{:' + spec + '}').format(v) for v in ['', 'ab', 'abcdef', 'é']])
table([lambda: '{}{}'.format(1, 2), lambda: '{1}{0}'.format(1, 2), lambda: '{0}{0}'.format('x'),
       lambda: '{}{0}'.format(1), lambda: '{0}{}'.format(1), lambda: '{2}'.format(1), lambda: '{}'.format(),
       lambda: '{a}'.format(a=1), lambda: '{b}'.format(a=1), 
       lambda: '{!r}'.format('a'), lambda: '{!s}'.format('a'), lambda: '{!x}'.format(1), lambda: '{:d}'.format(True),
       lambda: '{}'.format(True), lambda: '{:10}'.format([1]), lambda: '{!s:10}|'.format([1]), lambda: '{:=5}'.format('a'),
       lambda: '{:+s}'.format('a'), lambda: '}'.format(), lambda: '{'.format(), lambda: '{{}}'.format(), lambda: '{{{}}}'.format(7),
       lambda: '{:{}}|'.format('a', 4), lambda: '{:>{}}'.format(3, 5), lambda: '{:q}'.format(1), lambda: '{:s}'.format(1),
       lambda: '{:c}'.format(0x263A), lambda: '{:c}'.format(65), lambda: '{0!r:>6}'.format('a'), lambda: '{:5}|{:<3}|'.format(1, 2),
       lambda: '{x}{y}{x}'.format(x=1, y='-'), lambda: '{:,}'.format(1234567), lambda: '{:_b}'.format(31),
       lambda: '{:,d}'.format(-1000), lambda: '{:x}'.format('a'), lambda: '{0:}'.format('z'), lambda: '{:05}'.format(-3),
       lambda: b'{}'.format(1) if hasattr(b'', 'format') else b'1', lambda: '{}'.format(None), lambda: '{}'.format((1,)),
       lambda: '{: 030_}'.format(65), lambda: '{:-05_}'.format(255), lambda: '{:030_d}'.format(10**20),
       lambda: '{:0<-030_}'.format(255), lambda: '{:^#030_d}'.format(10**20), lambda: '{:010_x}'.format(255),
       lambda: '{:012,}'.format(-12345), lambda: '{:010_}'.format(-1), lambda: '{:0^11,}'.format(1234), lambda: '{:0<9_b}'.format(5)])
