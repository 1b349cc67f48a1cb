# Unbounded recursion fails with RuntimeError and the program goes on.
def down(n):
    return down(n + 1)


try:
    down(0)
except RuntimeError as e:
    print("RuntimeError caught")


def depth(n):
    try:
        return depth(n + 1)
    except RuntimeError:
        return n


print(depth(0) > 10)
print("still running", sum(range(10)))
