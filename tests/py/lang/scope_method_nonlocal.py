# Methods of a class made inside a function reach and rebind the function's variables.
def make():
    total = 0
    class Acc:
        def add(self, n):
            nonlocal total
            total += n
            return total
        @staticmethod
        def peek():
            return total
    return Acc
A = make()
a = A()
a.add(2)
print(a.add(3), A.peek())
def outer():
    log = []
    def record(x):
        log.append(x)
    class Handler:
        def handle(self, v):
            record(v * 2)
    Handler().handle(1)
    Handler().handle(5)
    return log
print(outer())
