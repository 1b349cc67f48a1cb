"""The status LED's schedule after a run, and the REPL's colour: green once
after a success, red twice after an error, 100 ms on in every 400 ms, then
a 5 s pause; white when the REPL starts. Colours are as the LED shows them
at the default brightness."""
from sim_board import GREEN, PROMPT, RED, WHITE, SimBoard, check_blink_schedule


def test_result_blinks_and_the_repl_colour():
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        check_blink_schedule(board, GREEN, 1)
        assert not any(c == RED for _, c in board.frames())

        board.put_files({"code.py": "raise ValueError('no')\n"})
        board.read_until(PROMPT)
        check_blink_schedule(board, RED, 2)
        assert not any(c == GREEN for _, c in board.frames())

        board.ctl.call("led", clear=True)
        board.write(b"\r")
        board.read_until(b">>> ")
        board.wait_for_frame(WHITE)
        # Only white, then dark: the supervisor lets go of the LED in the REPL.
        colours = [c for _, c in board.frames()]
        assert set(colours) <= {WHITE, 0} and colours[-1] == 0
    finally:
        board.close()
