# "single" mode compiles one interactive statement: expression values other
# than None are printed in repr form, statements print nothing.
for src in ("'abc'", "1 + 2", "None", "x = 4", "[x, 'y']", "if x:\n    x * 2\n", "print('direct')",
            "for i in range(2):\n    i\n", "def f():\n    return 9\n"):
    exec(compile(src, "<single>", "single"))
print(f())
