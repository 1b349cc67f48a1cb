# Nesting is bounded: moderate depths compile, a very deep one is refused
# with RuntimeError rather than exhausting memory (CPython's limits and texts
# differ), so the expectation is written out.
for depth in (20, 60, 400):
    src = "(" * depth + "1" + ")" * depth
    try:
        print(depth, eval(src))
    except RuntimeError as e:
        print(depth, "RuntimeError:", e)


def indent(n):
    return "\t" * (n // 8) + " " * (n % 8)


for depth in (100, 400):
    # A tab reaches the next multiple of eight columns: short lines, deep indents.
    blocks = "".join(indent(i) + "if True:\n" for i in range(depth)) + indent(depth) + "pass\n"
    try:
        exec(blocks)
        print(depth, "blocks compiled")
    except RuntimeError as e:
        print(depth, "blocks RuntimeError:", e)
print("still running")
