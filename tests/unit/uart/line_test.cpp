// Frames on the wire: what a transmitter encodes, a receiver at the same
// settings decodes exactly; at other settings it sees what a real receiver
// would (framing errors, wrong bytes); the settings' text form.
#include <gtest/gtest.h>

#include "sim/board/chip/uart_line.h"

namespace {

// Encodes values into timed level changes and decodes them again, with the same or different line
// settings on the two sides. Frames are laid back to back, because the end time returned by one
// encode call is the start of the next. The remaining tests check exact edge times, a line held
// low, and the text form of the settings.
tn_uart_wave frames(const tn_uart_line& line, const std::vector<uint16_t>& values, uint64_t start = 1000) {
    tn_uart_wave wave;
    for (uint16_t v : values) {
        start = tn_uart_encode(line, v, start, wave);
    }
    return wave;
}

TEST(UartLine, EveryFramingRoundTrips) {
    std::vector<uint16_t> values;
    // Steps of 7 reach 511, so the values use all nine data bits.
    for (uint16_t v = 0; v < 512; v += 7) {
        values.push_back(v);
    }
    for (uint32_t baud : {1200u, 9600u, 115200u, 1000000u}) {
        for (uint8_t bits = 5; bits <= 9; bits++) {
            for (tn_uart_parity parity : {tn_uart_parity::none, tn_uart_parity::odd, tn_uart_parity::even}) {
                for (uint8_t stop : {1, 2}) {
                    tn_uart_line line{baud, bits, parity, stop};
                    auto got = tn_uart_decode(line, frames(line, values));
                    ASSERT_EQ(got.size(), values.size()) << tn_uart_line_text(line);
                    for (size_t i = 0; i < values.size(); i++) {
                        // A narrower frame carries just the low bits: with 5 data bits, 511
                        // arrives as 31.
                        EXPECT_EQ(got[i].value, values[i] & ((1u << bits) - 1)) << tn_uart_line_text(line);
                        EXPECT_FALSE(got[i].framing_error || got[i].parity_error) << tn_uart_line_text(line);
                    }
                }
            }
        }
    }
}

TEST(UartLine, BitTimesComeFromTheBaudRate) {
    tn_uart_line line{9600, 8, tn_uart_parity::none, 1};
    tn_uart_wave wave;
    uint64_t end = tn_uart_encode(line, 0x55, 0, wave);  // 0 1010 1010 1: an edge at every bit
    // Ten bit times at 9600 baud are 1041666 ns after integer division.
    EXPECT_EQ(end, 10 * 1000000000ull / 9600);
    ASSERT_EQ(wave.size(), 10u);
    for (uint32_t k = 0; k < wave.size(); k++) {
        // Edge times are computed from the start of the frame, so rounding does not add up: edge 3
        // is at 312500 ns, where three rounded bits of 104166 ns would give 312498.
        EXPECT_EQ(wave[k].ns, k * 1000000000ull / 9600);
        EXPECT_EQ(wave[k].level, k % 2 == 1);
    }
}

TEST(UartLine, AMismatchedReceiverSeesErrorsOrOtherBytes) {
    tn_uart_line sender{9600, 8, tn_uart_parity::none, 1};
    const std::vector<uint16_t> text{'h', 'e', 'l', 'l', 'o', 0x00, 0xff};
    tn_uart_wave wave = frames(sender, text);
    struct receiver_case {
        tn_uart_line line;
        const char* why;
    };
    // With no gap between frames, the second stop bit expected by the last receiver falls on the
    // start bit of the next frame.
    const receiver_case cases[] = {
        {{19200, 8, tn_uart_parity::none, 1}, "twice as fast"},
        {{4800, 8, tn_uart_parity::none, 1}, "half as fast"},
        {{9600, 8, tn_uart_parity::even, 1}, "expects a parity bit"},
        {{9600, 8, tn_uart_parity::none, 2}, "expects two stop bits"},
    };
    for (const receiver_case& c : cases) {
        auto got = tn_uart_decode(c.line, wave);
        bool exact = got.size() == text.size();
        // A different number of frames already settles the matter, and the loop then never indexes
        // past the shorter list.
        for (size_t i = 0; exact && i < got.size(); i++) {
            exact = got[i].value == text[i] && !got[i].framing_error && !got[i].parity_error;
        }
        EXPECT_FALSE(exact) << c.why;
    }
}

TEST(UartLine, ABreakIsAFramingErrorAndNothingMore) {
    tn_uart_line line{9600, 8, tn_uart_parity::none, 1};
    // 5 ms is 48 bit times at 9600 baud, far longer than a ten-bit frame, yet it must count as one
    // frame and not as several zero bytes in a row.
    tn_uart_wave wave{{0, false}, {5000000, true}};  // low for 5 ms
    auto got = tn_uart_decode(line, wave);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 0);
    EXPECT_TRUE(got[0].framing_error);
}

TEST(UartLine, SettingsText) {
    struct text_case {
        const char* text;
        bool ok;
        const char* back;
    };
    // A bare baud rate means 8N1, and a lower-case parity letter is accepted but written back in
    // upper case. back is not read for rejected texts.
    const text_case cases[] = {
        {"9600", true, "9600 8N1"},          {"115200 8N1", true, "115200 8N1"}, {"19200 7e2", true, "19200 7E2"},
        {"300 9O1", true, "300 9O1"},        {"9600 8X1", false, ""},            {"9600 4N1", false, ""},
        {"9600 8N3", false, ""},             {"0", false, ""},                   {"9600 8N1 extra", false, ""},
        {"", false, ""},                     {"fast", false, ""},
    };
    for (const text_case& c : cases) {
        tn_uart_line line;
        EXPECT_EQ(tn_uart_line_parse(c.text, &line), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(tn_uart_line_text(line), c.back);
        }
    }
}

}  // namespace
