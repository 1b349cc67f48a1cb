# Sources both this interpreter and CPython refuse or accept; only the kind of
# error is compared, since the texts differ.
REFUSED = [
    "x = = 1", "f(", "'abc", " x = 1", "if x:\n        a\n    b", "return 1",
    "break", "yield 1", "def f(a, a): pass", "def f(a=1, b): pass", "f(x=1, 2)",
    "f(1=2)", "*a, *b = x", "*a = x", "f() = 1", "del f()", "nonlocal x",
    "def f():\n    nonlocal x", "def f():\n    from m import *", "1.real", "1x",
    "0777", "bf''", "class C:\n    yield 1", "x := 1", "def f(**a, b): pass",
    "try:\n    pass\nexcept:\n    pass\nexcept ValueError:\n    pass",
    "async def f():\n    yield from x",
    "if x:\n    pass\n  else:\n    pass", "a b", "f(**a, *b)",
    "x = 1 +", "def f()\n    pass", "class", "import", "from x import", "print 'x'",
]
ACCEPTED = [
    "x = 1 if y else 2", "lambda *a, **k: 0", "a[1:2, ::3]", "print(*a, sep='')",
    "x, = [1]", "[a, b] = 1, 2", "del a[0], b.c", "f(**{'a': 1})",
    "def g():\n    x = (yield)\n    yield from x", "a = b = c = 1", "x: int",
    "async def f():\n    await g()\n    async for x in y:\n        pass",
    "@a.b(c)\ndef f(): pass", "class A(B, metaclass=M): pass",
    "try:\n    pass\nfinally:\n    pass", "with a as (b, c): pass", "for x, in y: pass",
    "def f():\n    x = 1\n    def g():\n        nonlocal x", "from . import (a, b)",
    "import a.b.c as d", "assert x, 'm'", "raise X from None", "while 1: break\nelse: pass",
    "lambda: (yield)", "f(a)(b)[c].d", "not not x", "a if b else c if d else e",
    "x = -1 ** 2", "1 .real", "x = 0x_1f + 0o7 + 0b1", "def f(a, *, b=1, **c): pass",
    "def f(*args, b): pass", "x = [i for i in y if i for j in i]", "if (n := 1): pass",
    "global g\ng = 1", "x = 'a' 'b' f'{c}'", "x = ...", "a.b.c = d[e][f] = 1",
    "x = y = [1, 2][0]", "f(a for a in b)", "x = (1,)", "x = {}", "x = {1}",
    "class C:\n    def m(self):\n        return super().m()",
    "def f(x=lambda: 1): pass", "x = [\n1,\n2\n]\n", "x = 1; y = 2;", "pass\n\n\n",
    "if x:\n    pass\nelif y:\n    pass\nelse:\n    pass", "try:\n    pass\nexcept (A, B) as e:\n    pass\nelse:\n    pass",
]
for src in REFUSED + ACCEPTED:
    try:
        compile(src, "case", "exec")
        print("ok", repr(src))
    except SyntaxError as e:
        # IndentationError is a SyntaxError; its class is part of the answer.
        print(type(e).__name__, repr(src))
