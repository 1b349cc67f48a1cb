"""The scripted peers' GATT side on a running board, as tools/tindral_ble_gatt.py
drives it: a peripheral is given a database to serve (its handles come back in
order), bad requests get clear errors, and procedures on a peer without a link
say so. What the firmware does over GATT is the _bleio module's tests'."""
import pytest

from sim_board import board_at_prompt
from tindral_ble import Peer
from tindral_ble_gatt import PeerGatt
from tindral_control import ControlError

board = pytest.fixture(board_at_prompt, name="board")


def test_a_peripheral_serves_the_database_it_is_given(board):
    Peer.peripheral(board.ctl, "tag", "C0:AA:BB:CC:DD:EE")
    gatt = PeerGatt(board.ctl, "tag")
    handles = gatt.serve([
        {"uuid": "180f", "characteristics": [
            {"uuid": "2a19", "props": 0x12, "value": "ZA==", "max_length": 1,
             "descriptors": [{"uuid": "2902", "value": "AAA="}]}]},
        {"uuid": "6e400001-b5a3-f393-e0a9-e50e24dcca9e", "characteristics": [
            {"uuid": "6e400002-b5a3-f393-e0a9-e50e24dcca9e", "props": 0x0c, "perm": ["write"]},
            {"uuid": "6e400003-b5a3-f393-e0a9-e50e24dcca9e", "props": 0x10, "perm": ["read_encrypt"]}]},
    ])
    # Service, declaration, value, CCC; then service, two declarations with their values.
    assert handles == [[1, [3]], [5, [7, 9]]]


@pytest.mark.parametrize("request_, error", [
    ({"op": "serve", "services": [{"uuid": "18f"}]}, "bad uuid"),
    ({"op": "serve", "services": [{"uuid": "180f", "characteristics": [{"uuid": "2a19"}]}]}, "missing props"),
    ({"op": "serve", "services": [{"uuid": "180f", "characteristics": [
        {"uuid": "2a19", "props": 2, "perm": ["fly"]}]}]}, "bad perm"),
    ({"op": "read", "handle": 0}, "bad handle"),
    ({"op": "raw", "data": ""}, "a PDU is 1 to 515 bytes"),
    ({"op": "fly"}, "unknown op fly"),
    ({}, "missing op"),
])
def test_bad_requests_are_refused(board, request_, error):
    Peer.central(board.ctl, "phone", "C0:11:22:33:44:55")
    with pytest.raises(ControlError, match=error):
        board.ctl.call("ble_gatt", peer="phone", **request_)


def test_a_peer_without_a_link_says_so(board):
    Peer.central(board.ctl, "phone", "C0:11:22:33:44:55")
    gatt = PeerGatt(board.ctl, "phone")
    with pytest.raises(ControlError, match="not connected"):
        gatt.services()
    with pytest.raises(ControlError, match="not connected"):
        gatt.read(3)
    assert gatt.write_command(3, b"x") < 0
    assert gatt.notifications(wait_ms=0) == []
