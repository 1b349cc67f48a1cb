// The UART peers on the wire, heard and driven from the test as the board's
// TX and RX pads: the jumper carries edges unchanged, the scripted peer
// answers its rules and sees a mismatched line as errors, the pty peer
// passes bytes both ways at the terminal's own settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sim/board/parts/uart_peer.h"

namespace {

// Plays the board's side of the wire: a test sends waves on the TX pad, and an rx_pad collects
// what a peer puts on the RX pad. Peers are attached by moving them into a shared registry, which
// returns an id for later access and is cleared after each test. Received waves are then decoded
// at chosen settings to compare text or edges.
constexpr int board_tx = 25;
constexpr int board_rx = 24;

// What arrives on the board's RX pad while it is alive.
struct rx_pad {
    // The listener captures this, so the object must stay at one address until the destructor
    // unregisters it.
    rx_pad() : id(tn_uart_wire_listen(board_rx, [this](const tn_uart_wave& w) { add(w); })) {}
    ~rx_pad() { tn_uart_wire_unlisten(id); }
    void add(const tn_uart_wave& w) {
        std::lock_guard<std::mutex> g(m);
        wave.insert(wave.end(), w.begin(), w.end());
    }
    // Returns a copy made under the lock, so a caller can decode it while more edges arrive.
    tn_uart_wave got() {
        std::lock_guard<std::mutex> g(m);
        return wave;
    }
    std::mutex m;
    tn_uart_wave wave;
    // Declared last so that it is initialised last: the listener can then use m and wave as soon
    // as it is registered.
    int id;
};

tn_uart_wave text_wave(const tn_uart_line& line, const std::string& text, uint64_t start = 0) {
    tn_uart_wave wave;
    for (char c : text) {
        // The cast stops a negative char from being sign-extended into a wide frame value.
        start = tn_uart_encode(line, static_cast<uint8_t>(c), start, wave);
    }
    return wave;
}

std::string text_of(const std::vector<tn_uart_received>& frames) {
    std::string s;
    for (const tn_uart_received& r : frames) {
        s += static_cast<char>(r.value);
    }
    return s;
}

class UartPeers : public ::testing::Test {
protected:
    void TearDown() override { tn_uart_peers_clear(); }
    const tn_uart_line line{9600, 8, tn_uart_parity::none, 1};
};

TEST_F(UartPeers, TheJumperCarriesEveryEdge) {
    rx_pad rx;
    int id = tn_uart_peers_attach(tn_uart_jumper_new(board_tx, board_rx));
    // These settings differ from line on purpose, since a jumper passes edges on without decoding
    // them.
    tn_uart_wave sent = text_wave(tn_uart_line{250000, 7, tn_uart_parity::odd, 2}, "any line");
    tn_uart_wire_send(board_tx, true, -1, sent);
    tn_uart_wave got = rx.got();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].ns, sent[i].ns);
        EXPECT_EQ(got[i].level, sent[i].level);
    }
    ASSERT_TRUE(tn_uart_peers_detach(id));
    // An id can be detached once; a second attempt reports false.
    EXPECT_FALSE(tn_uart_peers_detach(id));
}

TEST_F(UartPeers, TheScriptedPeerAnswersAfterTheRequest) {
    rx_pad rx;
    int id = tn_uart_peers_attach(
        tn_uart_scripted_new(board_tx, board_rx, line, {{{'p', 'i', 'n', 'g'}, {'p', 'o', 'n', 'g'}}}, -1));
    // The rule's request is just "ping", so it must match even after other bytes.
    tn_uart_wave request = text_wave(line, "say ping");
    tn_uart_wire_send(board_tx, true, -1, request);
    tn_uart_wave reply = rx.got();
    EXPECT_EQ(text_of(tn_uart_decode(line, reply)), "pong");
    ASSERT_FALSE(reply.empty());
    EXPECT_GE(reply.front().ns, request.back().ns);
    tn_uart_peers_with(id, [](tn_uart_peer& p) {
        tn_bytes seen = p.take(100);
        EXPECT_EQ(std::string(seen.begin(), seen.end()), "say ping");
        // The first take has drained the received bytes, so a second one finds nothing.
        EXPECT_TRUE(p.take(100).empty());
        EXPECT_EQ(p.status().framing_errors, 0u);
        EXPECT_EQ(p.log(true).size(), 2u);  // what the board sent, what the peer answered
    });
}

TEST_F(UartPeers, AScriptedPeerAtOtherSettingsSeesErrorsOrOtherBytes) {
    int id = tn_uart_peers_attach(tn_uart_scripted_new(board_tx, board_rx, line, {}, -1));
    tn_uart_wire_send(board_tx, true, -1, text_wave(tn_uart_line{19200, 8, tn_uart_parity::none, 1}, "hello"));
    // Start times of 100 ms and 200 ms keep the three transmissions apart; "hello" at 19200 baud
    // lasts under 3 ms.
    tn_uart_wire_send(board_tx, true, -1, text_wave(tn_uart_line{9600, 8, tn_uart_parity::none, 2}, "U", 1e8));
    // 0x03 has two one bits, so its even parity bit is low, just where an 8N1 receiver expects a
    // high stop bit: a framing error.
    tn_uart_wire_send(board_tx, true, -1, text_wave(tn_uart_line{9600, 8, tn_uart_parity::even, 1}, "\x03", 2e8));
    tn_uart_peers_with(id, [](tn_uart_peer& p) {
        tn_bytes seen = p.take(100);
        EXPECT_NE(std::string(seen.begin(), seen.end()), "helloU\x03");
        EXPECT_GT(p.status().framing_errors, 0u);
    });
}

TEST_F(UartPeers, ThePseudoTerminalPassesBytesAtItsTerminalsSettings) {
    rx_pad rx;
    std::string error;
    auto peer = tn_uart_pty_new(board_tx, board_rx, line, &error);
    ASSERT_NE(peer, nullptr) << error;
    // The path has to be read before the peer is moved into the registry, as peer is null
    // afterwards.
    std::string path = peer->status().path;
    int id = tn_uart_peers_attach(std::move(peer));
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode turns off echo and newline translation, so the bytes pass through unchanged.
    cfmakeraw(&t);
    // The peer was created at 9600 baud, so decoding at 19200 below succeeds only if it follows
    // the terminal's speed.
    cfsetspeed(&t, B19200);  // as picocom -b 19200 would
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

    ASSERT_EQ(write(fd, "typed", 5), 5);
    tn_uart_line terminal{19200, 8, tn_uart_parity::none, 1};
    // The bytes arrive asynchronously, so the loop polls for up to about 5 seconds (500 waits of
    // 10 ms) and leaves early once five frames decode.
    for (int i = 0; i < 500 && tn_uart_decode(terminal, rx.got()).size() < 5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(text_of(tn_uart_decode(terminal, rx.got())), "typed");

    tn_uart_wire_send(board_tx, true, -1, text_wave(terminal, "shown"));
    char buf[16] = {};
    ssize_t n = 0;
    for (int i = 0; i < 500 && n < 5; i++) {
        // A read may return part of the text, so the pieces are appended at offset n, and a failed
        // read adds nothing.
        ssize_t r = read(fd, buf + n, sizeof buf - 1 - static_cast<size_t>(n));
        n += r > 0 ? r : 0;
    }
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "shown");
    tn_uart_peers_with(id, [](tn_uart_peer& p) { EXPECT_EQ(p.status().line, "19200 8N1"); });
    close(fd);
}

}  // namespace
