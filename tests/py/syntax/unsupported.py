# Language features this interpreter leaves out are refused when compiling:
# match statements, positional-only parameters, except*, star items in
# displays and subscripts, ** in dict displays, parenthesised with items,
# async comprehensions, arbitrary decorator expressions, the !a conversion,
# starred return values, upper-case string prefixes and f-string fields whose expressions hold quoted
# braces or a colon inside parentheses. CPython accepts them all, so the
# expectation is written out.
CASES = [
    "match x:\n    case 1:\n        pass",
    "def f(a, /): pass",
    "try:\n    pass\nexcept* ValueError:\n    pass",
    "[*a, *b]",
    "(*a, 1)",
    "{*a}",
    "a[*b]",
    "{**a}",
    "with (a as b, c as d):\n    pass",
    "async def f():\n    return [x async for x in y]",
    "@x[0]\ndef f(): pass",
    "@(lambda f: f)\ndef f(): pass",
    "f'{x!a}'",
    "def f():\n    return *a, b",
    "f\"{'{'}\"",
    "f'{max(a, key=lambda v: v)}'",
    "x = R'a'",
    "x = B'a'",
    "x = F'a'",
    "x = U'a'",
    "x = bR'a'",
]
for src in CASES:
    try:
        compile(src, "case", "exec")
        print("compiled:", repr(src))
    except SyntaxError as e:
        print("SyntaxError:", e)
