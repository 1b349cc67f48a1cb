# An uncaught OSError with an errno that has a text prints "[Errno N] text",
# then the second argument; KeyError prints its key in str form.
try:
    raise KeyError("name")
except KeyError as e:
    print(e)


def opener():
    raise OSError(2, "data.bin")


opener()
