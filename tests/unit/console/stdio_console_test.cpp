// The host terminal channel: bytes typed on the host arrive in order, the
// armed interrupt character drops what was queued and schedules the
// interrupt, and output reaches the host unchanged.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console_fixture.h"
#include "shared/runtime/interrupt_char.h"
#include "sim/host/stdio_console.h"

namespace {

// Waits (generously) until cond holds; the thread runs at its own pace.
template <class F>
bool eventually(F cond) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST_F(ConsoleTest, HostTerminalCarriesBothWaysAndWatchesTheInterruptCharacter) {
    int to_board[2], from_board[2];
    ASSERT_EQ(pipe(to_board), 0);
    ASSERT_EQ(pipe(from_board), 0);
    tn_sim_stdio_console_start(to_board[0], from_board[1]);
    EXPECT_TRUE(serial_connected());

    ASSERT_EQ(write(to_board[1], "ab", 2), 2);
    ASSERT_TRUE(eventually([] { return serial_bytes_available() == 2; }));
    EXPECT_EQ(serial_read(), 'a');

    qx_hal_set_interrupt_char(3);
    ASSERT_EQ(write(to_board[1], "\x03" "cd", 3), 3);
    ASSERT_TRUE(eventually([] { return qx_hal_is_interrupted() && serial_bytes_available() == 2; }));
    EXPECT_EQ(serial_read(), 'c') << "input queued before the interrupt is dropped";
    EXPECT_EQ(serial_read(), 'd');

    serial_write("x\ny");
    char buf[8] = {};
    ASSERT_EQ(read(from_board[0], buf, 3), 3);
    EXPECT_EQ(std::string(buf), "x\ny");

    tn_sim_stdio_console_stop();
    EXPECT_FALSE(serial_connected());
    for (int fd : {to_board[0], to_board[1], from_board[0], from_board[1]}) {
        close(fd);
    }
}

// The end of host input: queued bytes first, then Ctrl-D for every read when
// asked for, or nothing at all when not. An input-only channel writes nothing.
TEST_F(ConsoleTest, HostInputEndsAsCtrlDWhenAsked) {
    for (bool as_ctrl_d : {true, false}) {
        int to_board[2];
        ASSERT_EQ(pipe(to_board), 0);
        tn_sim_stdio_console_end_as_ctrl_d(as_ctrl_d);
        tn_sim_stdio_console_start(to_board[0], -1);
        ASSERT_EQ(write(to_board[1], "z", 1), 1);
        close(to_board[1]);
        ASSERT_TRUE(eventually([] { return serial_bytes_available() == 1; }));
        EXPECT_EQ(serial_read(), 'z');
        if (as_ctrl_d) {
            ASSERT_TRUE(eventually([] { return serial_bytes_available() == 1; }));
            EXPECT_EQ(serial_read(), 4);
            EXPECT_EQ(serial_read(), 4) << "the end stays the end";
        } else {
            EXPECT_EQ(serial_bytes_available(), 0u);
            EXPECT_EQ(static_cast<uint8_t>(serial_read()), 0xFF);
        }
        EXPECT_EQ(serial_write_substring("out", 3), 3u);
        tn_sim_stdio_console_stop();
        close(to_board[0]);
    }
    tn_sim_stdio_console_end_as_ctrl_d(false);
}
