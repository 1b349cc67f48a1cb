# usb_hid's checks before USB starts: the Device constructor's refusals, the
# built-in devices, the report id argument, the report length check, and
# enable's refusals: report ids that clash between the enabled devices (or
# within one), an id-0 device beside others, too many devices, a non-Device.
import usb_hid
from usb_hid import Device

DESC = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0])


def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)


def make(ids=(4,), ins=(2,), outs=(1,), page=0xFF00, usage=1, desc=DESC):
    return Device(report_descriptor=desc, usage_page=page, usage=usage, report_ids=ids, in_report_lengths=ins,
                  out_report_lengths=outs)


for name in ("KEYBOARD", "MOUSE", "CONSUMER_CONTROL"):
    d = getattr(Device, name)
    print(name, d, d.usage_page, d.usage)

show(lambda: make(page=0))
show(lambda: make(page=65536))
show(lambda: make(usage=-1))
show(lambda: make(usage=65536))
show(lambda: make(ids=(), ins=(), outs=()))
show(lambda: make(ids=(1, 2), ins=(1,), outs=(1, 1)))
show(lambda: make(ids=(256,)))
show(lambda: make(ins=(-1,)))
show(lambda: make(outs=("x",)))
show(lambda: make(ids=(0, 1), ins=(1, 1), outs=(1, 1)))
show(lambda: make(ids=(1, 2, 3, 4, 5, 6, 7), ins=(1,) * 7, outs=(1,) * 7))
show(lambda: make(desc=42))
show(lambda: Device(report_descriptor=DESC))
six = make(ids=[1, 2, 3, 4, 5, 6], ins=bytes(6), outs=bytearray(6))
print(six.usage_page, six.usage)
show(lambda: setattr(six, "usage", 3))

# The report id argument and the length check come before any USB traffic.
show(lambda: six.send_report(b""))
show(lambda: six.send_report(b"", 7))
show(lambda: six.get_last_received_report())
show(lambda: six.get_last_received_report(6))
show(lambda: Device.KEYBOARD.send_report(bytes(7)))
show(lambda: Device.KEYBOARD.send_report(bytes(300)))
show(lambda: Device.KEYBOARD.send_report(bytes(8), 2))
show(lambda: Device.KEYBOARD.send_report(bytes(8), "1"))
show(lambda: Device.MOUSE.get_last_received_report())

# enable: every refusal leaves the list as it was.
usb_hid.enable((Device.KEYBOARD, Device.MOUSE, Device.CONSUMER_CONTROL))
print(len(usb_hid.devices), usb_hid.get_boot_device())
show(lambda: usb_hid.enable((Device.KEYBOARD, Device.KEYBOARD)))
show(lambda: usb_hid.enable((Device.MOUSE, make(ids=(2,)))))
show(lambda: usb_hid.enable((make(ids=(5, 5), ins=(1, 1), outs=(1, 1)),)))
show(lambda: usb_hid.enable((make(ids=(0,)), Device.MOUSE)))
show(lambda: usb_hid.enable([make(ids=(i,)) for i in range(1, 10)]))
show(lambda: usb_hid.enable((Device.KEYBOARD, 1)))
show(lambda: usb_hid.enable((Device.KEYBOARD,), boot_device=3))
print(len(usb_hid.devices))
show(lambda: usb_hid.enable((make(ids=(0,)),)))
print(len(usb_hid.devices), usb_hid.devices[0].usage_page)
show(lambda: usb_hid.enable([make(ids=(i,)) for i in range(1, 9)], boot_device=2))
print(len(usb_hid.devices), usb_hid.get_boot_device())
show(lambda: usb_hid.disable())
print(usb_hid.devices)

show(lambda: usb_hid.set_interface_name(b""))
show(lambda: usb_hid.set_interface_name(b"x" * 127))
show(lambda: usb_hid.set_interface_name("HID keys"))
