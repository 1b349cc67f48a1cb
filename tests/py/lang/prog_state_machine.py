# A small state machine: classes, dict dispatch, exceptions for bad transitions.
class TransitionError(Exception):
    def __init__(self, state, event):
        super().__init__("%s -/-> %s" % (state, event))
        self.state, self.event = state, event


class Machine:
    table = {
        ("idle", "start"): "running",
        ("running", "pause"): "paused",
        ("paused", "resume"): "running",
        ("running", "stop"): "idle",
        ("paused", "stop"): "idle",
    }

    def __init__(self):
        self.state = "idle"
        self.history = []

    def fire(self, event):
        key = (self.state, event)
        if key not in self.table:
            raise TransitionError(self.state, event)
        self.history.append(key)
        self.state = self.table[key]
        return self


m = Machine()
m.fire("start").fire("pause").fire("resume")
print(m.state, len(m.history))
for ev in ("pause", "start", "stop", "stop"):
    try:
        m.fire(ev)
        print("ok", ev, "->", m.state)
    except TransitionError as e:
        print("refused:", e, e.state, e.event)
print(m.history[-1], sorted(set(s for s, _ in m.history)))
