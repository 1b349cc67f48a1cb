# The board module in its stored order: every name with the pin it holds
# and the name that pin prints as (its first board name); the pins without
# a board name print by their microcontroller.pin name.
import board
import microcontroller

names = list(board.__dict__)
print(len(names), names[:2], names[-3:])
for name in names[2:-3]:
    pin = getattr(board, name)
    mcu = [n for n in dir(microcontroller.pin) if getattr(microcontroller.pin, n) is pin]
    print(name, mcu, pin)
unnamed = [n for n in dir(microcontroller.pin) if not n.startswith("_") and
           getattr(microcontroller.pin, n) not in [getattr(board, b) for b in names[2:-3]]]
print(unnamed)
print(str(microcontroller.pin.P0_17), repr(board.SDA))
print(board.I2C is board.I2C, callable(board.SPI), callable(board.UART))
