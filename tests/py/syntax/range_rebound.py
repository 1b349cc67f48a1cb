# A loop written as for ... in range(...) counts directly: a program that
# rebinds the name range still gets the counting loop (CPython would call the
# new binding), so the expectation is written out. Other uses of the name see
# the new binding.
def range(*args):
    return ["rebound"]


for i in range(3):
    print(i)
print(list(range(3)))
