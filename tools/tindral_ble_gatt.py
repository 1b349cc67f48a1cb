#!/usr/bin/env python3
"""The GATT side of a scripted Bluetooth LE peer on the simulated board's air.

    from tindral_control import Board
    from tindral_ble_gatt import PeerGatt
    gatt = PeerGatt(Board(sock), "central")
    gatt.mtu()
    for s in gatt.services(): ...
    gatt.write(handle, b"hi")
    gatt.subscribe(cccd_handle)
    values = gatt.notifications(count=3)

Values travel as bytes; UUIDs as "180d" or the 128-bit text form. Every
procedure returns or raises GattError with the ATT status it ended with.
"""
import base64

from tindral_control import ble_gatt


class GattError(Exception):
    def __init__(self, status, handle):
        super().__init__("ATT error 0x%02x at handle 0x%04x" % (status, handle))
        self.status = status
        self.handle = handle


def _b64(data):
    return base64.b64encode(bytes(data)).decode()


class PeerGatt:
    def __init__(self, board, peer):
        self.board = board
        self.peer = peer

    def _run(self, op, **args):
        reply = ble_gatt(self.board, self.peer, op, **args)
        if reply.get("status", 0):
            raise GattError(reply["status"], reply.get("error_handle", 0))
        return reply

    def mtu(self):
        return self._run("mtu")["mtu"]

    def services(self, uuid=None):
        return self._run("services", **({"uuid": uuid} if uuid else {}))["services"]

    def characteristics(self, start, end, uuid=None):
        return self._run("characteristics", start=start, end=end, **({"uuid": uuid} if uuid else {}))["characteristics"]

    def descriptors(self, start, end):
        return self._run("descriptors", start=start, end=end)["descriptors"]

    def read(self, handle, long=True):
        return base64.b64decode(self._run("read", handle=handle, long=long)["data"])

    def write(self, handle, data):
        self._run("write", handle=handle, data=_b64(data))

    def write_command(self, handle, data):
        """0, or -12 / -11 when the transmit pool is full (try again)."""
        return ble_gatt(self.board, self.peer, "write_command", handle=handle, data=_b64(data))["result"]

    def subscribe(self, cccd_handle, indicate=False, off=False):
        self._run("subscribe", handle=cccd_handle, indicate=indicate, off=off)

    def notifications(self, count=0, wait_ms=60000):
        """Waits for `count` values, then takes all that came: [(op, handle, bytes)], oldest first."""
        reply = ble_gatt(self.board, self.peer, "notifications", count=count, wait_ms=wait_ms)
        return [(v["op"], v["handle"], base64.b64decode(v["data"])) for v in reply["values"]]

    def send_raw(self, pdu):
        return ble_gatt(self.board, self.peer, "raw", data=_b64(pdu))["result"]

    def serve(self, services):
        """The database the peer serves from its next link on; returns its handles."""
        return ble_gatt(self.board, self.peer, "serve", services=services)["handles"]

    def writes(self, handle):
        return [base64.b64decode(w) for w in ble_gatt(self.board, self.peer, "writes", handle=handle)["writes"]]
