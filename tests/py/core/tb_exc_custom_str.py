# An uncaught exception whose class defines only __str__ prints its class name
# and its native message: __str__ serves str() and print(), not the traceback.
class Worded(KeyError):
    def __str__(self):
        return "worded"


print(Worded("k"), str(Worded("k")))
raise Worded("native message")
