# PWMOut's refusals and read-backs: the "Invalid %q" errors, the shared
# resource error, variable_frequency rules and the frequency as made.
import board
import pwmio


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


show(lambda: pwmio.PWMOut(board.D5, frequency=0))
show(lambda: pwmio.PWMOut(board.D5, frequency=8000001))  # a period under 2 cycles
show(lambda: pwmio.PWMOut(board.D5, frequency=8000000))  # 2 cycles: the counter cannot
show(lambda: pwmio.PWMOut(board.D5, frequency=3))        # beyond the slowest prescaler
show(lambda: pwmio.PWMOut(board.D5, frequency=-1))       # taken as 0xFFFFFFFF
show(lambda: pwmio.PWMOut(board.D5, duty_cycle=65536))
show(lambda: pwmio.PWMOut(board.D5, duty_cycle=-1))
show(lambda: pwmio.PWMOut(board.D5, 100))

p = pwmio.PWMOut(board.D5, frequency=7, duty_cycle=65535)
print(p.frequency, p.duty_cycle)
show(lambda: setattr(p, "frequency", 8))
show(lambda: setattr(p, "duty_cycle", 65536))
show(lambda: pwmio.PWMOut(board.D5))
p.deinit()
show(lambda: p.duty_cycle)
show(lambda: p.frequency)
show(lambda: setattr(p, "duty_cycle", 0))
p.deinit()

v = pwmio.PWMOut(board.D5, variable_frequency=True)
print(v.frequency)
for f in (1, 4, 1234, 300000, 5000000):
    show(lambda: setattr(v, "frequency", f))
    print(f, v.frequency)
show(lambda: setattr(v, "frequency", 0))
show(lambda: setattr(v, "frequency", 8000000))
print(v.frequency)
v.deinit()

with pwmio.PWMOut(board.D5, frequency=100) as a, pwmio.PWMOut(board.D6, frequency=200) as b, \
        pwmio.PWMOut(board.D9, frequency=300) as c, pwmio.PWMOut(board.D10, frequency=400) as d:
    show(lambda: pwmio.PWMOut(board.D11, frequency=500))
    show(lambda: pwmio.PWMOut(board.D11, frequency=100, variable_frequency=True))
    e = pwmio.PWMOut(board.D11, frequency=300)
    print([x.frequency for x in (a, b, c, d, e)])
    e.deinit()
print(pwmio.PWMOut(board.D5, frequency=500, variable_frequency=True).frequency)
