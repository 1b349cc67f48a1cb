# A compile error names the file, the line and the scope it was found in.
print("never printed")


def outer():
    def inner(a):
        for i in a:
            pass
        break
    return inner
