public = 1
also_public = "two"
_private = 3


def func():
    return "func"


class Klass:
    pass
