// The console fan-out: which channels see output and in which order input is
// taken, the line-end cooking, the boot.py capture, the console streams and
// the interrupt character.
#include <string>

#include "console_fixture.h"
#include "py/print.h"
#include "py/state.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/sys_stdio_hal.h"

using S = serial_slot_t;

TEST_F(ConsoleTest, InputComesFromTheFirstChannelWithABytePriorityBleBoardUsb) {
    attach(S::usb_console, "u");
    attach(S::board, "b");
    attach(S::ble, "e");
    attach(S::terminal);
    // The count is the sum over the channels, one byte each from three of them; the terminal has
    // none.
    EXPECT_EQ(serial_bytes_available(), 3u);
    std::string got;
    for (int i = 0; i < 3; i++) {
        got += serial_read();
    }
    // The channels were attached in another order, so the result follows their priority and not
    // the order of attaching.
    EXPECT_EQ(got, "ebu");
    // An empty read gives 0xFF. The cast keeps the comparison independent of whether char is
    // signed.
    EXPECT_EQ(static_cast<uint8_t>(serial_read()), 0xFF);
}

TEST_F(ConsoleTest, OutputReachesEveryAllowedChannel) {
    struct {
        bool usb_console_enabled, console_disabled, display_disabled;
        const char *terminal, *ble, *usb;
    } cases[] = {
        {true, false, false, "hi", "hi", "hi"},
        {false, false, false, "hi", "hi", ""},
        {true, true, false, "hi", "", ""},
        {true, false, true, "", "hi", "hi"},
    };
    for (const auto& c : cases) {
        SetUp();
        attach(S::terminal);
        attach(S::ble);
        attach(S::usb_console).output_enabled = c.usb_console_enabled;
        // Disabling the console silences BLE and USB but leaves the terminal; disabling the
        // display does the reverse.
        serial_console_write_disable(c.console_disabled);
        serial_display_write_disable(c.display_disabled);
        // The result is the length handed in, however many channels took the text.
        EXPECT_EQ(serial_write_substring("hi", 2), 2u);
        EXPECT_EQ(fake(S::terminal).out, c.terminal);
        EXPECT_EQ(fake(S::ble).out, c.ble);
        EXPECT_EQ(fake(S::usb_console).out, c.usb);
    }
}

TEST_F(ConsoleTest, AnyConnectedChannelMakesAConsole) {
    EXPECT_FALSE(serial_connected());
    attach(S::usb_console);
    // An attached channel is not yet a connected one, and a single connected channel is enough.
    EXPECT_FALSE(serial_connected());
    attach(S::terminal).connected = true;
    EXPECT_TRUE(serial_connected());
}

TEST_F(ConsoleTest, CookedOutputTurnsBareLineFeedsIntoCrLf) {
    // A line feed already preceded by CR is left alone, so "\r\n" does not grow a second CR, while
    // each feed in "\n\n" gets its own.
    struct {
        const char *in, *out;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"x\r", "x\r"}, {"", ""},
    };
    fake_channel_t& usb = attach(S::usb_console);
    for (const auto& c : cases) {
        usb.out.clear();
        qx_print_str(&qx_plat_print, c.in);
        EXPECT_EQ(usb.out, c.out) << c.in;
        usb.out.clear();
        qx_print_str(&qx_sys_stdout_print, c.in);
        EXPECT_EQ(usb.out, c.out) << c.in;
    }
}

TEST_F(ConsoleTest, CaptureStopsAtOneBlockEndingWithTheNote) {
    const std::string note = "[truncated due to length]\n";
    // Room for the 26 bytes of the note is held back from the start. Text of exactly the block
    // size less 26 is kept whole, and one byte more brings the note.
    struct {
        size_t first, second;
        bool truncated;
    } cases[] = {
        {600, 0, true},
        {300, 300, true},
        {TN_BOOT_OUTPUT_SIZE - note.size(), 0, false},
        {TN_BOOT_OUTPUT_SIZE - note.size(), 1, true},
    };
    for (const auto& c : cases) {
        SetUp();
        fake_channel_t& usb = attach(S::usb_console);
        vstr_t capture;
        vstr_init(&capture, TN_BOOT_OUTPUT_SIZE);
        boot_output = &capture;
        std::string first(c.first, 'a'), second(c.second, 'b');
        qx_hal_stdout_tx_strn(first.data(), first.size());
        qx_hal_stdout_tx_strn(second.data(), second.size());
        std::string kept(vstr_str(&capture), vstr_len(&capture));
        std::string all = first + second;
        if (c.truncated) {
            EXPECT_EQ(kept, all.substr(0, TN_BOOT_OUTPUT_SIZE - note.size()) + note);
            // Writing the note also detaches the capture by nulling boot_output, which is how
            // later output is kept out of it.
            EXPECT_EQ(boot_output, nullptr);
            qx_hal_stdout_tx_str("later");
            EXPECT_EQ(vstr_len(&capture), TN_BOOT_OUTPUT_SIZE) << "nothing is captured after the note";
        } else {
            EXPECT_EQ(kept, all);
            EXPECT_EQ(boot_output, &capture);
        }
        // Truncation affects the capture alone; the channel gets all the text. The prefix is
        // compared because "later" follows it in the truncated rows.
        EXPECT_EQ(usb.out.substr(0, all.size()), all);
        EXPECT_LE(capture.alloc, TN_BOOT_OUTPUT_SIZE) << "the capture never grows";
        // The capture is local to this pass of the loop, so the global pointer must be dropped
        // before it goes out of scope.
        boot_output = nullptr;
    }
}

TEST_F(ConsoleTest, SerialWriteIsNeitherCookedNorCaptured) {
    fake_channel_t& usb = attach(S::usb_console);
    vstr_t capture;
    vstr_init(&capture, TN_BOOT_OUTPUT_SIZE);
    boot_output = &capture;
    // serial_write goes straight to the channels, past the CR insertion and the capture that
    // qx_hal_stdout_tx_strn applies.
    serial_write("a\nb");
    EXPECT_EQ(usb.out, "a\nb");
    EXPECT_EQ(vstr_len(&capture), 0u);
    boot_output = nullptr;
}

TEST_F(ConsoleTest, ConsoleStreamsReadWithCrAsLfAndRefuseTheWrongDirection) {
    fake_channel_t& usb = attach(S::usb_console, "x\ry");
    qx_obj_t in = QX_OBJ_FROM_PTR(&qx_sys_stdin_obj);
    qx_obj_t out = QX_OBJ_FROM_PTR(&qx_sys_stdout_obj);
    // The three console objects are driven through this one protocol table; the object passed in
    // decides which direction is allowed.
    const qx_stream_p_t* stream = qx_get_stream(in);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->is_text);
    char buf[3];
    int err = 0;
    EXPECT_EQ(stream->read(in, buf, 3, &err), 3u);
    EXPECT_EQ(std::string(buf, 3), "x\ny");
    EXPECT_EQ(stream->write(in, "a", 1, &err), QX_STREAM_ERROR);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(stream->read(out, buf, 1, &err), QX_STREAM_ERROR);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(stream->write(QX_OBJ_FROM_PTR(&qx_sys_stderr_obj), "e\n", 2, &err), 2u);
    EXPECT_EQ(usb.out, "e\r\n");
    // The read above took all three bytes, so polling reports nothing until another byte is
    // queued.
    EXPECT_EQ(stream->ioctl(in, QX_STREAM_POLL, 1, &err), 0u);
    usb.in.push_back('z');
    EXPECT_EQ(stream->ioctl(in, QX_STREAM_POLL, 1, &err), 1u);
    EXPECT_EQ(stream->ioctl(in, QX_STREAM_CLOSE, 0, &err), 0u);
    // Closing succeeds, but a request the stream does not handle, such as flush, returns
    // QX_STREAM_ERROR with the reason in err.
    EXPECT_EQ(stream->ioctl(in, QX_STREAM_FLUSH, 0, &err), QX_STREAM_ERROR);
    EXPECT_EQ(err, QX_EINVAL);
    vstr_t text;
    vstr_init(&text, 16);
    // Sends the printed form into a vstr, so the repr can be compared without going through a
    // channel.
    qx_print_t print = {&text, vstr_print_strn};
    qx_obj_print_helper(&print, QX_OBJ_FROM_PTR(&qx_sys_stderr_obj), PRINT_REPR);
    EXPECT_EQ(std::string(vstr_str(&text), vstr_len(&text)), "<io.TextIOWrapper 2>");
}

TEST_F(ConsoleTest, OnlyTheArmedCharacterSchedulesAnInterrupt) {
    // Before a character is armed, even 3 is an ordinary byte.
    EXPECT_FALSE(qx_hal_check_interrupt_char(3));
    EXPECT_FALSE(qx_hal_is_interrupted());
    qx_hal_set_interrupt_char(3);
    EXPECT_FALSE(qx_hal_check_interrupt_char('x'));
    EXPECT_FALSE(qx_hal_is_interrupted());
    EXPECT_TRUE(qx_hal_check_interrupt_char(3));
    EXPECT_TRUE(qx_hal_is_interrupted());
    // A match stores the VM's own qx_kbd_exception object as pending, so the check is for that
    // very object and not for one of the same type.
    EXPECT_EQ(QX_STATE_THREAD(qx_pending_exception).load(), QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_kbd_exception)));
}
