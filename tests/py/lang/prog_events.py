# An event dispatcher: decorators registering bound and plain callbacks.
class Bus:
    def __init__(self):
        self.handlers = {}

    def on(self, name):
        def deco(fn):
            self.handlers.setdefault(name, []).append(fn)
            return fn

        return deco

    def emit(self, name, *args, **kw):
        results = []
        for h in self.handlers.get(name, []):
            try:
                results.append(h(*args, **kw))
            except Exception as e:
                results.append("error: " + type(e).__name__)
        return results


bus = Bus()


@bus.on("greet")
def hello(who, punct="!"):
    return "hello " + who + punct


@bus.on("greet")
def shout(who, punct="!"):
    return who.upper() + punct * 3


@bus.on("fail")
def broken():
    return 1 // 0


class Listener:
    def __init__(self, tag):
        self.tag = tag
        self.seen = []

    def __call__(self, *args, **kw):
        self.seen.append(args)
        return self.tag


lst = Listener("L")
bus.on("greet")(lst)
print(bus.emit("greet", "bob"))
print(bus.emit("greet", "amy", punct="?"))
print(bus.emit("fail"), bus.emit("none"), lst.seen)
