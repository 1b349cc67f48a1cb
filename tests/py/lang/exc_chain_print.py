# An uncaught exception of a derived class prints its chain of causes.
class StoreError(Exception):
    pass


def read(key):
    try:
        return {}[key]
    except KeyError as e:
        raise StoreError("cannot read " + key) from e


def main():
    try:
        read("cfg")
    except StoreError:
        raise RuntimeError("start-up failed")


main()
