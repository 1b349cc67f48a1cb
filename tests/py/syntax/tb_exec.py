# Code run by exec reports its frames as "<string>"; a compile error inside
# exec names "<string>" with no function.
def run(src):
    exec(src)


try:
    run("x = 1\nif x:\n  pass\n y = 2\n")
except IndentationError as e:
    print("IndentationError:", e)
run("def f():\n    raise ValueError('from exec')\n\nf()\n")
