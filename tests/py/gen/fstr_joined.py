# A plain literal joined to an f-string shares its format text, so its braces
# take part in formatting (CPython keeps them literal): the expectation is
# written out.
a = 1
print("{{}}" f"-{a}")
print("x{{y}}" f"{a}")
print(f"{a}" "{{0}}")
try:
    print("{}" f"{a}")
except IndexError:
    print("IndexError: the plain {} took the only argument")
