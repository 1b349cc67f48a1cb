# An exception escaping a generator body that a for loop drives: every frame
# it leaves adds its entry, the generator's included. The traceback format is
# this interpreter's, so the expectation is written out.
def numbers():
    yield 1
    raise ValueError("inside the generator")


def consume():
    total = 0
    for n in numbers():
        total += n
    return total


print("start")
consume()
