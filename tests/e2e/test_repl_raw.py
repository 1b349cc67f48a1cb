"""The raw REPL and raw-paste, driven by a tool's client over pipes."""
import subprocess

import pytest

from raw_repl_client import BANNER, RawRepl
from terminal import RUNNER, WAIT, banner


@pytest.fixture
def raw():
    client = RawRepl([RUNNER, "--raw"])
    client.read_until(BANNER)
    yield client
    client.close()


def cpython_output(program):
    p = subprocess.run(["/usr/bin/python3", "-c", program], capture_output=True, timeout=WAIT, check=True)
    return p.stdout.replace(b"\n", b"\r\n")


PROGRAMS = [
    "print(1)",
    "for i in range(3):\n    print(i, i * i)\n",
    "d = {'a': 1}\nd['b'] = [2, 3]\nprint(sorted(d.items()))\nprint(repr('tab\\t'))",
    "import sys\nsys.stdout.write('no newline')",
]


@pytest.mark.parametrize("program", PROGRAMS)
def test_output_matches_cpython_and_error_text_is_empty(raw, program):
    assert raw.exec_raw(program) == (cpython_output(program), b"")


def test_output_and_error_text_come_apart(raw):
    out, err = raw.exec_raw("print('before')\nraise ValueError('bad')\n")
    assert out == b"before\r\n"
    assert err == (b'Traceback (most recent call last):\r\n  File "<stdin>", line 2, in <module>\r\n'
                   b"ValueError: bad\r\n")
    # The namespace lasts from one program to the next, and a failure leaves the REPL usable.
    assert raw.exec_raw("x = 5") == (b"", b"")
    assert raw.exec_raw("print(x + 1)") == (b"6\r\n", b"")


def test_exact_bytes_of_a_run(raw):
    raw.write(b"print(1)\x04")
    assert raw.read_exactly(8) == b"OK1\r\n\x04\x04>"
    raw.write(b"1/0\x04")
    assert raw.read_until(b"\x04>") == (b'OK\x04Traceback (most recent call last):\r\n  File "<stdin>", line 1, '
                                        b"in <module>\r\nZeroDivisionError: division by zero\r\n\x04>")


def test_ctrl_c_empties_the_buffer_and_ctrl_a_shows_the_banner(raw):
    raw.write(b"print('lost')\x03")
    assert raw.exec_raw("print('kept')") == (b"kept\r\n", b"")
    raw.write(b"print('lost too')\x01")
    assert raw.read_until(BANNER) == BANNER
    assert raw.exec_raw("print(2)") == (b"2\r\n", b"")


def test_ctrl_d_on_an_empty_buffer_ends_the_process(raw):
    raw.write(b"\x04")
    assert raw.read_exactly(4) == b"OK\r\n"
    assert raw.proc.wait(timeout=WAIT) == 0


def test_sys_exit_ends_the_process_with_its_status(raw):
    raw.write(b"import sys\nsys.exit(4)\x04")
    assert raw.read_exactly(4) == b"OK\x04\x04"
    assert raw.proc.wait(timeout=WAIT) == 4


def test_entering_from_the_friendly_repl_and_leaving_again():
    client = RawRepl([RUNNER])
    try:
        client.read_until(banner() + b"\r\n>>> ")
        client.enter()
        assert client.exec_raw("print('raw')") == (b"raw\r\n", b"")
        client.leave()
        assert client.read_until(b">>> ") == b"\r\n\r\n" + banner() + b"\r\n>>> "
    finally:
        client.close()


def big_program():
    lines = [f"v{i} = '{'x' * (i % 50)}' + str({i} * {i})" for i in range(400)]
    lines.append("total = sum(len(globals()['v%d' % i]) for i in range(400))")
    lines.append("print(total, v399)")
    return "\n".join(lines) + "\n"


def test_a_20k_program_through_raw_paste_with_the_flow_control_window(raw):
    program = big_program()
    assert len(program) > 20000
    out, err, pasted = raw.exec_paste(program)
    assert pasted
    assert (out, err) == (cpython_output(program), b"")
    # One window at the start, then one for every full window of bytes received.
    assert raw.grants == 1 + len(program.encode()) // 128


def test_a_refused_raw_paste_falls_back_to_the_plain_raw_repl(raw):
    program = big_program()
    out, err, pasted = raw.exec_paste(program, request=b"B")
    assert not pasted
    assert (out, err) == (cpython_output(program), b"")


def test_ctrl_c_while_raw_paste_data_arrives(raw):
    out, err, _ = raw.exec_paste(big_program(), interrupt_after=3000)
    assert (out, err) == (b"", b"KeyboardInterrupt: \r\n")
    assert raw.exec_raw("print(v1)") == (b"", b'Traceback (most recent call last):\r\n  File "<stdin>", '
                                             b"line 1, in <module>\r\nNameError: name 'v1' isn't defined\r\n")


def test_a_compile_error_swallows_the_rest_of_the_paste(raw):
    program = "x = (1,\ny = 2 2\n" + big_program()
    out, err, pasted = raw.exec_paste(program)
    assert pasted and out == b""
    assert err.startswith(b'Traceback (most recent call last):\r\n  File "<stdin>", line 2')
    assert err.endswith(b"SyntaxError: invalid syntax\r\n")
    assert raw.exec_raw("print('after')") == (b"after\r\n", b"")


def test_ctrl_c_stops_a_running_program(raw):
    raw.write(b"print('started')\nwhile True:\n    pass\n\x04")
    assert raw.read_until(b"started\r\n") == b"OKstarted\r\n"
    raw.write(b"\x03")
    assert raw.read_until(b"\x04>") == (b'\x04Traceback (most recent call last):\r\n  File "<stdin>", line 3, '
                                        b"in <module>\r\nKeyboardInterrupt: \r\n\x04>")
    assert raw.exec_raw("print('still here')") == (b"still here\r\n", b"")


def test_sys_exit_in_raw_paste_ends_the_process(raw):
    raw.write(b"\x05A\x01")
    assert raw.read_exactly(5) == b"R\x01\x80\x00\x01"
    raw.write(b"print('bye')\nimport sys\nsys.exit(7)\n\x04")
    assert raw.read_until(b"\x04\x04") == b"\x04bye\r\n\x04\x04"
    assert raw.proc.wait(timeout=WAIT) == 7


def test_a_program_run_with_c_is_stopped_by_ctrl_c_on_its_input():
    p = subprocess.Popen([RUNNER, "-c", "print('go')\nwhile True:\n    pass\n"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        assert p.stdout.readline() == b"go\n"  # LF: the output is a pipe
        p.stdin.write(b"\x03")
        p.stdin.flush()
        out = p.stdout.read()
        assert out.endswith(b"KeyboardInterrupt: \n")
        assert p.wait(timeout=WAIT) == 130
    finally:
        p.kill()
        p.wait()
