// The code runner and the REPL dialogues, driven through a console channel.
// A compiled source runs the test's program in place of its bytecode (the
// program does what the source says), so the framing, return codes and
// printed errors are those of the real runner. The raw-paste host below is
// written from the protocol alone: it sends only what the device granted.
#include <algorithm>
#include <cstring>
#include <string>

#include "console_fixture.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/port.h"

namespace {

// The friendly REPL tests compare whole outputs, so this must match the printed banner byte for
// byte.
const std::string banner = "Brindlex Tindral 11.0.0-beta.0 on 2026-11-24; Zinnworth nRF52840 with nRF52840";

[[noreturn]] void raise(qx_obj_t exc) {
    nlr_raise(exc);
}

void print_one() {
    qx_print_str(&qx_plat_print, "1\n");
}

[[noreturn]] void divide_by_zero() {
    qx_raise_ZeroDivisionError();
}

// An object whose printing raises, or comes out longer every time.
int prints_so_far = 0;
void bad_print(const qx_print_t*, qx_obj_t, qx_print_kind_t) {
    qx_raise_ZeroDivisionError();
}
// Call number n writes 40 * n letters, so two printings of one object never have the same length.
void growing_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t) {
    prints_so_far++;
    for (int i = 0; i < prints_so_far * 40; i++) {
        qx_print_str(print, "g");
    }
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(tn_bad_print_type, QX_QSTR_object, 0, QX_SLOT(print, bad_print));
QX_DEFINE_CONST_OBJ_TYPE(tn_growing_print_type, QX_QSTR_object, 0, QX_SLOT(print, growing_print));

namespace {

const qx_obj_base_t bad_print_obj = {&tn_bad_print_type};
const qx_obj_base_t growing_print_obj = {&tn_growing_print_type};

// Drives the dialogues through the USB console slot alone and counts program runs. Tests with a
// table of cases call SetUp again for each case to get a fresh interpreter and empty output.
class ReplTest : public ConsoleTest {
protected:
    fake_channel_t* usb = nullptr;
    int runs = 0;

    void SetUp() override {
        ConsoleTest::SetUp();
        usb = &attach(serial_slot_t::usb_console);
        // This has to come after the base set-up, which clears the flag.
        tn_input_must_last = true;
        runs = 0;
        // The mode is a global that the dialogues themselves change, so a previous case could
        // otherwise leak into this one.
        pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
    }
    void TearDown() override {
        tn_input_must_last = false;
        ConsoleTest::TearDown();
    }
    void send(const std::string& bytes) { usb->in.insert(usb->in.end(), bytes.begin(), bytes.end()); }
    // The function pointer is kept in a static, so the latest call wins. The count goes up before
    // the call because a program may raise and never return here.
    void program(void (*f)()) {
        static void (*current)();
        current = f;
        tn_test_program = [this] {
            runs++;
            current();
        };
    }
};

}  // namespace

TEST_F(ReplTest, RawReplRunsEachBufferWithEndMarks) {
    struct {
        void (*program)();
        const char* source;
        std::string reply;  // after "OK"
    } cases[] = {
        {print_one, "print(1)", std::string("1\r\n\x04\x04>")},
        {+[] {}, "x = 1", std::string("\x04\x04>")},
    };
    // The program's newline reaches the host as "\r\n". After OK, the first \x04 closes the output
    // and the second closes the error text, which is empty in these cases.
    for (const auto& c : cases) {
        SetUp();
        program(c.program);
        // \x04 runs the buffer; \x02 then leaves the raw REPL, which gives return code 0 and the
        // last "\r\n".
        send(std::string(c.source) + "\x04\x02");
        EXPECT_EQ(pyexec_raw_repl(), 0);
        EXPECT_EQ(usb->out, "raw REPL; CTRL-B to exit\r\n>OK" + c.reply + "\r\n");
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(pyexec_mode_kind, PYEXEC_MODE_FRIENDLY_REPL);
    }
}

TEST_F(ReplTest, RawReplErrorTextSitsBetweenTheEndMarks) {
    program(divide_by_zero);
    send("1/0\x04\x02");
    EXPECT_EQ(pyexec_raw_repl(), 0);
    // The failing program prints nothing, so the mark that closes the output follows OK at once.
    const std::string head = "raw REPL; CTRL-B to exit\r\n>OK\x04";
    ASSERT_EQ(usb->out.substr(0, head.size()), head);
    std::string rest = usb->out.substr(head.size());
    // The head already consumed the first mark, so this finds the one that ends the error text.
    size_t end = rest.find('\x04');
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(rest.substr(0, end).find("ZeroDivisionError"), std::string::npos) << rest;
    EXPECT_EQ(rest.substr(end), "\x04>\r\n");
}

TEST_F(ReplTest, RawReplCommandBytes) {
    struct {
        const char* input;
        int code;
        std::string out;
    } cases[] = {
        {"\x04", 0x100, "OK\r\n"},
        {"abc\x03\x04", 0x100, "OK\r\n"},
        {"ab\x01\x04", 0x100, "raw REPL; CTRL-B to exit\r\n>OK\r\n"},
        {"\x05" "B\x01\x04", 0x100, std::string("R\x00>OK\r\n", 7)},
        {"\x02", 0, "\r\n"},
    };
    // \x04 on an empty buffer asks for a restart, code 0x100. \x03 and \x01 both empty the buffer
    // first, so "abc" is never run. The \x05 "B" request is answered with R and a zero byte, and
    // the zero is why that reply is built with an explicit length of 7.
    for (const auto& c : cases) {
        SetUp();
        send(c.input);
        EXPECT_EQ(pyexec_raw_repl(), c.code) << c.input;
        EXPECT_EQ(usb->out, "raw REPL; CTRL-B to exit\r\n>" + c.out) << c.input;
    }
}

TEST_F(ReplTest, ForcedExitAndReloadEndTheRawRepl) {
    struct {
        const char* source;
        void (*program)();
        int code;
        std::string reply;
    } cases[] = {
        {"raise SystemExit", +[] { raise(qx_obj_new_exception(&qx_type_SystemExit)); }, 0x100, "\x04\x04"},
        {"raise SystemExit(3)", +[] { raise(qx_obj_new_exception_arg1(&qx_type_SystemExit, QX_OBJ_NEW_SMALL_INT(3))); },
         0x103, "\x04\x04"},
        {"raise SystemExit('bye')",
         +[] { raise(qx_obj_new_exception_arg1(&qx_type_SystemExit, qx_obj_new_str("bye", 3))); }, 0x101,
         "\x04" "bye\r\n\x04"},
        {"x = 1  # a reload arrives", +[] { raise(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception))); }, 0x800,
         "\x04\x04"},
    };
    // A forced exit sets 0x100 and puts the exit value in the low byte: none gives 0x100, 3 gives
    // 0x103, and a text is printed and counts as 1, giving 0x101. A reload gives 0x800. No new
    // prompt follows the marks, as the dialogue is over.
    for (const auto& c : cases) {
        SetUp();
        program(c.program);
        // No leaving byte is sent: the program's exception must end the dialogue, and one that
        // went on would run dry and stop the test run.
        send(std::string(c.source) + "\x04");
        EXPECT_EQ(pyexec_raw_repl(), c.code);
        EXPECT_EQ(usb->out, "raw REPL; CTRL-B to exit\r\n>OK" + c.reply);
    }
}

namespace {

// The host side of raw-paste: it sends source only inside granted windows,
// and stops early when the device ends the input.
struct paste_host_t {
    std::string source;
    fake_channel_t* usb;
    size_t header_at = std::string::npos;  // where the device's "R\x01" starts
    size_t seen = 0;                        // device bytes looked at after the header
    size_t window = 0;
    size_t allowed = 0;
    size_t sent = 0;
    bool finished = false;
    bool cut_short = false;
    std::string stop_with = "\x04";

    // Runs each time the device asks for its input count, so it keeps its place between calls and
    // handles only output written since the last one.
    void poll() {
        if (finished) {
            return;
        }
        if (header_at == std::string::npos) {
            header_at = usb->out.find("R\x01");
            // The header is R, \x01 and two window bytes, and the fifth byte is the first grant.
            // Until they are there the position is reset, so the next poll searches again.
            if (header_at == std::string::npos || usb->out.size() < header_at + 5) {
                header_at = std::string::npos;
                return;
            }
            // The window size comes low byte first: 0x80 and 0x00 make 128.
            window = static_cast<uint8_t>(usb->out[header_at + 2]) | static_cast<uint8_t>(usb->out[header_at + 3]) << 8;
            // Scanning starts behind the window bytes, which could otherwise be mistaken for
            // grants or an end mark.
            seen = header_at + 4;
        }
        for (; seen < usb->out.size(); seen++) {
            if (usb->out[seen] == '\x01') {
                // Grants add up, and what is not used stays available for later polls.
                allowed += window;
            } else if (usb->out[seen] == '\x04') {
                // The device has ended the input early, so the remaining source is held back and
                // only the closing bytes are sent.
                cut_short = true;
                finish();
                return;
            }
        }
        // Never more than the granted amount: with 128 allowed and 420 bytes of source, the first
        // poll sends 128.
        size_t n = std::min(allowed, source.size() - sent);
        usb->in.insert(usb->in.end(), source.begin() + sent, source.begin() + sent + n);
        sent += n;
        allowed -= n;
        if (sent == source.size()) {
            finish();
        }
    }
    // The closing bytes are not counted against the window. Setting finished keeps later polls
    // from sending them again.
    void finish() {
        usb->in.insert(usb->in.end(), stop_with.begin(), stop_with.end());
        finished = true;
    }
};

// Each line is six bytes long, since i % 10 keeps the number to one digit; 70 lines make the 420
// bytes the paste test relies on.
std::string lines_of(size_t count) {
    std::string s;
    for (size_t i = 0; i < count; i++) {
        s += "x = " + std::to_string(i % 10) + "\n";
    }
    return s;
}

}  // namespace

TEST_F(ReplTest, RawPasteGrantsAWindowPerHundredTwentyEightBytes) {
    program(print_one);
    paste_host_t host{lines_of(70), usb};  // 420 bytes
    usb->on_poll = [&] { host.poll(); };
    send("\x05" "A\x01");
    int code = -1;
    // Nothing has polled yet, so only the three request bytes are waiting.
    EXPECT_EQ(usb->in.size(), 3u);
    // After the run the host leaves the raw REPL.
    usb->on_poll = [&] {
        host.poll();
        // A prompt also appears before the paste, so the host looks for both end marks followed by
        // ">" before it sends the byte that leaves the raw REPL.
        if (host.finished && usb->in.empty() && usb->out.size() > 0 && usb->out.back() == '>' &&
            usb->out.find("\x04\x04>") != std::string::npos) {
            usb->in.push_back('\x02');
        }
    };
    code = pyexec_raw_repl();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(host.cut_short);
    EXPECT_EQ(host.window, 128u);
    // The 420 bytes contain three full windows of 128, so three grants follow the initial one,
    // four \x01 in total. The zero high byte of the window is appended separately because it would
    // end a C string literal.
    const std::string expected = "raw REPL; CTRL-B to exit\r\n>R\x01\x80" + std::string(1, '\0') +
                                 "\x01\x01\x01\x01\x04" "1\r\n\x04\x04>\r\n";
    EXPECT_EQ(usb->out, expected) << "one grant per 128 bytes received, then the end mark before any output";
    EXPECT_EQ(runs, 1);
}

TEST_F(ReplTest, RawPasteInterruptedOrFailingSwallowsTheRest) {
    struct {
        const char* stop;
        std::string source;
        const char* error;
    } cases[] = {
        {"\x03", lines_of(10), "KeyboardInterrupt"},
        {"\x04", ")\n" + lines_of(60), "SyntaxError"},
    };
    // In the first case \x03 arrives after 60 bytes of valid source. In the second the first line
    // is already wrong, and what was sent of the 360 bytes behind it must be consumed without
    // being taken for commands.
    for (const auto& c : cases) {
        SetUp();
        paste_host_t host{c.source, usb};
        host.stop_with = c.stop;
        usb->on_poll = [&] {
            host.poll();
            if (host.finished && usb->in.empty()) {
                usb->in.push_back('\x02');
                usb->on_poll = nullptr;
            }
        };
        send("\x05" "A\x01");
        EXPECT_EQ(pyexec_raw_repl(), 0);
        EXPECT_NE(usb->out.find(c.error), std::string::npos) << usb->out;
        EXPECT_EQ(usb->out.substr(usb->out.size() - 4), "\x04>\r\n");
        // Neither case gets as far as a compiled module, so the program is not called.
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(ReplTest, FriendlyReplBannerPromptsAndCommands) {
    struct {
        const char* input;
        int code;
        std::string out;  // after the banner
    } cases[] = {
        {"\x04", 0x100, ">>> \r\n"},
        {"\x03\x04", 0x100, ">>> \r\n>>> \r\n"},
        {"\r\x04", 0x100, ">>> \r\n>>> \r\n"},
        {"\x02\x04", 0x100, ">>> \r\n\r\n" + banner + "\r\n>>> \r\n"},
        {"\x01", 0, ">>> \r\n"},
        {"\x05" "a = 1\rb = 2\x03\x04", 0x100,
         ">>> \r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== a = 1\r\n=== b = 2\r\n>>> \r\n"},
    };
    // Each prompt in the expected text stands for one round of the dialogue: \x03 and an empty
    // Enter just prompt again, while \x02 prints the banner once more. In paste mode \x03 throws
    // away both typed lines, so the last case runs nothing.
    for (const auto& c : cases) {
        SetUp();
        send(c.input);
        EXPECT_EQ(pyexec_friendly_repl(), c.code) << c.input;
        EXPECT_EQ(usb->out, "\r\n" + banner + "\r\n" + c.out) << c.input;
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(pyexec_mode_kind, PYEXEC_MODE_FRIENDLY_REPL);
    SetUp();
    // Code 0 together with the changed mode tells the caller to go on with the raw REPL.
    send("\x01");
    pyexec_friendly_repl();
    EXPECT_EQ(pyexec_mode_kind, PYEXEC_MODE_RAW_REPL);
}

TEST_F(ReplTest, FriendlyReplRunsCompleteStatements) {
    struct {
        const char* input;
        int runs;
        const char* shown;  // must appear in the output
    } cases[] = {
        {"x = 1\r\x04", 1, ">>> x = 1\r\n>>> "},
        {"if 1:\rpass\r\x08\r\x04", 1, ">>> if 1:\r\n...     pass\r\n...     \b\b\b\b\x1b[K\r\n>>> "},
        {"if 1:\r\x03\x04", 0, "...     \r\n>>> "},
        {"if 1:\rpass\r\x08\x04\x04", 1, "...     \b\b\b\b\x1b[K>>> \r\n"},
        {"\x05" "a = 1\rb = 2\r\x04\x04", 1, "=== a = 1\r\n=== b = 2\r\n=== \r\n>>> "},
    };
    // Inside a block the prompt indents by four spaces. One \x08 there removes the whole indent,
    // echoed as four backspaces and an erase, and the Enter or \x04 on the now empty line ends the
    // block and runs it. \x03 drops the block instead, so that case has no run.
    for (const auto& c : cases) {
        SetUp();
        program(+[] {});
        send(c.input);
        EXPECT_EQ(pyexec_friendly_repl(), 0x100) << c.input;
        EXPECT_EQ(runs, c.runs) << c.input;
        // Only a fragment is compared, since the banner and the remaining prompts are covered by
        // the test above.
        EXPECT_NE(usb->out.find(c.shown), std::string::npos) << c.input << "\n" << usb->out;
    }
}

TEST_F(ReplTest, FriendlyReplHandsBackForcedExitAndReload) {
    struct {
        const char* source;
        void (*program)();
        int code;
    } cases[] = {
        {"raise SystemExit(5)", +[] { raise(qx_obj_new_exception_arg1(&qx_type_SystemExit, QX_OBJ_NEW_SMALL_INT(5))); },
         0x105},
        {"x = 1  # a reload arrives", +[] { raise(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception))); }, 0x800},
    };
    // The codes match those of the raw REPL: exit value 5 becomes 0x100 + 5, and a reload is
    // 0x800. Enter alone submits the line, so the dialogue must end through the exception.
    for (const auto& c : cases) {
        SetUp();
        program(c.program);
        send(std::string(c.source) + "\r");
        EXPECT_EQ(pyexec_friendly_repl(), c.code);
    }
}

TEST_F(ReplTest, AnExceptionWhileWaitingForAKeyActsAsEnter) {
    bool scheduled = false;
    usb->on_poll = [&] {
        // The typed characters have to be read first, so nothing is scheduled while input still
        // waits.
        if (!usb->in.empty()) {
            return;
        }
        // The interrupt is raised once, on the first poll that finds the input empty. The \x04
        // that ends the dialogue follows only when the interrupt is no longer pending, so it
        // cannot be read as part of the same line.
        if (!scheduled) {
            scheduled = true;
            qx_sched_keyboard_interrupt();
        } else if (!qx_hal_is_interrupted()) {
            send("\x04");
        }
    };
    program(+[] {});
    send("x = 1");
    EXPECT_EQ(pyexec_friendly_repl(), 0x100);
    EXPECT_EQ(runs, 1) << "the typed text runs as if Enter was pressed";
    EXPECT_NE(usb->out.find(">>> x = 1\r\nKeyboardInterrupt"), std::string::npos) << usb->out;
    EXPECT_EQ(usb->out.substr(usb->out.size() - 8), "\r\n>>> \r\n");
}

namespace {

// One file on a filesystem of its own.
const char* file_text = "";
size_t file_at = 0;
// The path is ignored, so any name opens this one file, and opening rewinds it. A read copies at
// most the bytes left and returns 0 at the end of the text.
const qx_reader_file_ops_t one_file_ops = {
    [](qstr) {
        file_at = 0;
        return QX_OBJ_NEW_SMALL_INT(0);
    },
    [](qx_obj_t, uint8_t* buf, size_t size, int*) -> intptr_t {
        size_t n = std::min(size, strlen(file_text) - file_at);
        memcpy(buf, file_text + file_at, n);
        file_at += n;
        return static_cast<intptr_t>(n);
    },
    [](qx_obj_t) -> intptr_t { return 0; },
    [](qx_obj_t) {},
};

// This text only gives the compiler something valid to parse. The object whose printing really
// raises is bad_print_obj, which the programs pass to the exception.
const char* unprintable = "class U:\n    def __str__(self):\n        return 1 / 0\n";

}  // namespace

TEST_F(ReplTest, FileRunsFillTheResultRecord) {
    struct {
        std::string source;
        void (*program)();
        int code;
        const char* printed;
    } cases[] = {
        {"x = 1\n", +[] {}, 0, ""},
        {"x = 1\ny = x / 0\n", divide_by_zero, 1, "ZeroDivisionError"},
        {"raise KeyboardInterrupt\n", +[] { raise(qx_obj_new_exception(&qx_type_KeyboardInterrupt)); }, 0x82,
         "KeyboardInterrupt"},
        {std::string(unprintable) + "raise ValueError(U())\n",
         +[] { raise(qx_obj_new_exception_arg1(&qx_type_ValueError, QX_OBJ_FROM_PTR(&bad_print_obj))); }, 1,
         "ValueError: (the exception could not be printed)"},
        {std::string(unprintable) + "raise SystemExit(U())\n",
         +[] { raise(qx_obj_new_exception_arg1(&qx_type_SystemExit, QX_OBJ_FROM_PTR(&bad_print_obj))); }, 0x101, ""},
    };
    // An ordinary exception gives 1, an interrupt 0x82, and an exit whose value cannot be printed
    // still counts as a forced exit with value 1, 0x101.
    for (const auto& c : cases) {
        SetUp();
        // The source comes from the file operations, so an empty console is expected here.
        tn_input_must_last = false;
        file_text = c.source.c_str();
        qx_reader_set_file_ops(&one_file_ops);
        program(c.program);
        pyexec_result_t result = {};
        EXPECT_EQ(pyexec_file("code.py", &result), c.code) << c.source;
        EXPECT_EQ(result.return_code, c.code);
        // An empty text is found in any output, so those cases put no demand on what was printed.
        EXPECT_NE(usb->out.find(c.printed), std::string::npos) << usb->out;
        // The record holds an exception exactly when the code is not zero.
        EXPECT_EQ(result.exception == QX_OBJ_NULL, c.code == 0);
        EXPECT_EQ(runs, 1);
        // The operations are global, and the next test expects to start without a filesystem.
        qx_reader_set_file_ops(nullptr);
    }
}

TEST_F(ReplTest, ResultKeepsTheInnermostEntryWithTheNameCutTo32) {
    tn_input_must_last = false;
    const char* name = "a_file_name_that_is_longer_than_32_chars.py";
    pyexec_result_t result = {};
    EXPECT_EQ(pyexec_file(name, &result), 1) << "no filesystem: OSError";
    // An error raised before any code ran has no traceback entry, which shows as line -1.
    EXPECT_EQ(result.exception_line, -1);
    program(+[] {
        qx_obj_t e = qx_obj_new_exception(&qx_type_ValueError);
        qx_obj_exception_add_traceback(e, qstr_from_str("a_file_name_that_is_longer_than_32_chars.py"), 7,
                                       QX_QSTR__lt_module_gt_);
        qx_obj_exception_add_traceback(e, QX_QSTR__lt_stdin_gt_, 1, QX_QSTR__lt_module_gt_);
        raise(e);
    });
    file_text = "raise ValueError\n";
    qx_reader_set_file_ops(&one_file_ops);
    EXPECT_EQ(pyexec_file(name, &result), 1);
    EXPECT_EQ(result.exception_line, 7);
    // The 43-character name is cut to its first 32, "a_file_name_that_is_longer_than_".
    EXPECT_EQ(std::string(result.exception_filename), std::string(name).substr(0, 32));
    qx_reader_set_file_ops(nullptr);
}

TEST_F(ReplTest, ExceptionTextNeverOutgrowsItsMeasure) {
    tn_input_must_last = false;
    // The counter outlives a test, and the lengths below need the first printing to be number one.
    prints_so_far = 0;
    qx_obj_t e = qx_obj_new_exception_arg1(&qx_type_ValueError, QX_OBJ_FROM_PTR(&growing_print_obj));
    char* text = pyexec_exception_text(e);
    ASSERT_NE(text, nullptr);
    const std::string first = "ValueError: " + std::string(40, 'g') + "\n";
    const std::string second = "ValueError: " + std::string(80, 'g') + "\n";
    // The first printing sets the size: 12 characters of prefix, 40 letters and a newline, 53 in
    // all. The second would need 93, so its first 53 are kept and the text ends in a letter, not a
    // newline.
    EXPECT_EQ(std::string(text), second.substr(0, first.size())) << "the longer second printing is cut";
    // The text belongs to the caller and goes back through port_free.
    port_free(text);
    qx_obj_t bad = qx_obj_new_exception_arg1(&qx_type_ValueError, QX_OBJ_FROM_PTR(&bad_print_obj));
    text = pyexec_exception_text(bad);
    ASSERT_NE(text, nullptr);
    // When printing the value raises, a fixed note takes its place and the exception does not
    // reach the caller.
    EXPECT_NE(std::string(text).find("could not be printed"), std::string::npos) << text;
    port_free(text);
}
