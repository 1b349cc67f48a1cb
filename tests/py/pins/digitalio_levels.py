# tindral-run: --wire wiring_bench.json
# Levels through the pads: D5 and D13 are joined by a jumper, A4 has an
# outside pull-up and A5 is tied to ground. Outputs drive, inputs read,
# pulls decide a floating line, and open drain only ever sinks.
import board
import digitalio

out = digitalio.DigitalInOut(board.D5)
inp = digitalio.DigitalInOut(board.D13)

print("floating jumper reads", inp.value)
for pull in (digitalio.Pull.UP, digitalio.Pull.DOWN, None):
    inp.pull = pull
    print("pull", pull, inp.value)

out.switch_to_output(True)
print("push-pull high", inp.value)
out.value = False
print("push-pull low", inp.value)

inp.switch_to_input(digitalio.Pull.UP)
out.switch_to_output(True, digitalio.DriveMode.OPEN_DRAIN)
print("open drain released, pulled up", inp.value, "written", out.value)
out.value = False
print("open drain sinking", inp.value, "written", out.value)
out.direction = digitalio.Direction.INPUT
print("both inputs, one pulled up", inp.value, out.value)
out.deinit()
inp.deinit()

a4 = digitalio.DigitalInOut(board.A4)
a5 = digitalio.DigitalInOut(board.A5)
print("outside pull-up", a4.value, "outside ground", a5.value)
a5.switch_to_input(digitalio.Pull.UP)
print("a chip pull-up loses to ground", a5.value)
a4.switch_to_input(digitalio.Pull.DOWN)
print("two pulls against each other read", a4.value)
