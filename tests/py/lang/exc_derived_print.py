# A derived exception prints as its class name and the native message; an
# uncaught one with several arguments prints them as a tuple.
class Deeper(ValueError):
    def __str__(self):
        return "deeper!"
class Plain(ValueError):
    pass
print(str(Deeper("x")), str(Plain("y")), repr(Plain("y")))
raise Plain("uncaught", 2)
