# Quoting and escapes of the repr form, for text and bytes.
TEXTS = ['', 'a', "a'b", 'a"b', 'a\'b"c', '\\', '\n\r\t', '\x00\x01\x1f\x7f', 'tab\there',
         'é', 'caf\u00e9', '\u00a0', '\u00ad', '\u00e9\u00ff', '\u2028\u2029', '\u2000\u200f', '\U0001f600',
         '\uffff', '\u0100\u07ff\u0800']
for t in TEXTS:
    print(repr(t), len(t), str(t) == t, [t], (t,))
print(str('x'), repr(repr('x')), '%r' % 'y', '%s' % 'y')
print(repr(b'\x80\xff'), repr(bytearray(b'\x00a')), str(b'ab'))
