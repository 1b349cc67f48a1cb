# The Python-facing checks of DigitalInOut: a pin in use names its first
# board name, direction-dependent properties refuse, bad arguments give the
# module's texts, and a de-initialised object refuses everything but deinit.
import board
import digitalio
import microcontroller


def attempt(label, fn):
    try:
        fn()
        print(label, "ok")
    except Exception as e:
        print(label, type(e).__name__, e)


print(board.LED, board.D3, board.BUTTON, microcontroller.pin.P0_00, microcontroller.pin.P1_15)
print(digitalio.Direction.OUTPUT, digitalio.DriveMode.OPEN_DRAIN, digitalio.Pull.UP)

led = digitalio.DigitalInOut(board.LED)
attempt("again by another name", lambda: digitalio.DigitalInOut(board.L))
attempt("a pin with no board name", lambda: digitalio.DigitalInOut(microcontroller.pin.P0_00).deinit())
attempt("not a pin", lambda: digitalio.DigitalInOut(5))
attempt("no pin", lambda: digitalio.DigitalInOut())
attempt("a keyword", lambda: digitalio.DigitalInOut(pin=board.D5))

print("new", led.direction, led.pull, led.value)
attempt("drive_mode of an input", lambda: led.drive_mode)
attempt("value of an input", lambda: setattr(led, "value", True))
attempt("pull 3", lambda: led.switch_to_input(pull=3))
attempt("pull a Direction", lambda: setattr(led, "pull", digitalio.Direction.INPUT))
attempt("direction 1", lambda: setattr(led, "direction", 1))

led.direction = digitalio.Direction.OUTPUT
print("output", led.direction, led.value, led.drive_mode)
attempt("pull of an output", lambda: led.pull)
attempt("set pull of an output", lambda: setattr(led, "pull", None))
attempt("drive_mode 0", lambda: led.switch_to_output(drive_mode=0))
attempt("set drive_mode None", lambda: setattr(led, "drive_mode", None))
led.value = [1]
print("truthy value", led.value)
led.switch_to_output(value=False, drive_mode=digitalio.DriveMode.OPEN_DRAIN)
print("open drain", led.value, led.drive_mode)

led.deinit()
led.deinit()
attempt("value after deinit", lambda: led.value)
attempt("switch after deinit", lambda: led.switch_to_output())
attempt("enter after deinit", lambda: led.__enter__())
with digitalio.DigitalInOut(board.LED) as again:
    print("with", again.direction)
attempt("used after with", lambda: again.value)
print(digitalio.DigitalInOut(board.LED).value)
