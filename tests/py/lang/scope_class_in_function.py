# A method's free name is looked for in the enclosing scopes; the first one
# that knows the name decides. A class body that assigns the name stops the
# search there, so the method reads the global name instead of the function's.
y = "global y"


def outer():
    y = "function y"
    z = "function z"

    class C:
        y = "class y"

        def m(self):
            return y

        def n(self):
            return z

    return C().m(), C().n(), C.y


print(outer())
