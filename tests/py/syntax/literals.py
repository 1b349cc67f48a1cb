# String, bytes and number literals as the lexer reads them.
print(repr('''a''b'''), repr("""x"y"""), repr('it''s'), repr("abc" 'def'))
print(repr(r"\""), repr(r"a\nb"), repr(r'\''), len(r"\\"))
print(repr("\x41\101\u00e9\U0001F600\t\0"), repr("\400"), repr("\777"))
print(repr(b"\xff\x00\u1234"), len(b"\u1234"), repr(b"a" b"b"), repr(rb"\x00"))
print(repr("line\
continued"), repr("\a\b\f\v\r"))
print(1_000, 0x1e, 0x_ff, 0o17, 0b1010_1010, 1E3, 0e0, 10j, .5, 5., 1_0.0_1)
print(0xFFFFFFFF, 123456789012345678901234567890, -0x8000_0000)
print(..., ... is Ellipsis)
x = [1,
     2,  # a comment inside brackets
     3]
y = 1 + \
    2
print(x, y)
if x:
	print("tab indented")  # noqa: a tab is eight columns
print("é" + "ü", len("日本"), "日本"[1])
