"""A keypad program on the drive, as a maker writes one: code.py scans a
diode key matrix and prints each event while keys are pressed from outside
(with bouncing contacts), and ends after the last one."""
import os
import sys

import pytest

from sim_board import board_at_prompt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))
from tindral_drive import Drive  # noqa: E402

board = pytest.fixture(board_at_prompt, scope="module", name="board")

PROGRAM = b"""import board, keypad
m = keypad.KeyMatrix((board.D11, board.D12), (board.D9, board.D10), debounce_threshold=3)
print("scanning", m.key_count)
seen = 0
while seen < 4:
    e = m.events.get()
    if e:
        print(e, m.key_number_to_row_column(e.key_number))
        seen += 1
"""


def test_code_file_prints_matrix_events(board):
    part = board.ctl.call("attach", part="key_matrix", rows=["P0_06", "P0_08"], columns=["P0_26", "P0_27"])["id"]
    board.drain(0.1)
    Drive(board.ctl).copy_in({"code.py": PROGRAM})
    board.read_until(b"scanning 4\r\n")
    lines = []
    for key, pressed in [([1, 0], True), ([1, 0], False), ([0, 1], True), ([0, 1], False)]:
        board.ctl.call("part", id=part, key=key, pressed=pressed, bounce=5)
        lines.append(board.read_until(b")\r\n").strip().decode())
    assert lines == ["<Event: key_number 2 pressed> (1, 0)", "<Event: key_number 2 released> (1, 0)",
                     "<Event: key_number 1 pressed> (0, 1)", "<Event: key_number 1 released> (0, 1)"]
    board.read_until(b"Code done running.")
