# tindral-run: --wire wired_inputs.json
# Analog inputs from a wiring file: ground, mid-scale, the reference, above
# it and below ground, a pad with no source (floating, so low), and the
# refusals of AnalogIn and AnalogOut.
import analogio
import board


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


for name in ("A4", "A0", "A3", "A2", "AREF", "A5"):
    with analogio.AnalogIn(getattr(board, name)) as a:
        print(name, a.value, a.reference_voltage)

a = analogio.AnalogIn(board.A0)
show(lambda: analogio.AnalogIn(board.A0))
a.deinit()
show(lambda: a.value)
show(lambda: a.reference_voltage)
a.deinit()
show(lambda: analogio.AnalogIn(board.D13))
show(lambda: analogio.AnalogIn())
show(lambda: analogio.AnalogOut(board.A0))
show(lambda: analogio.AnalogOut(board.D13))
ins = [analogio.AnalogIn(p) for p in (board.A4, board.A5, board.A0, board.A1, board.A3,
                                      board.VOLTAGE_MONITOR, board.A2, board.AREF)]
print(len(ins), [x.value for x in ins][:3])
