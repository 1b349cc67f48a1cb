// What the console tests share: an interpreter state over a test heap, a
// scripted console channel in every slot, and the program a compiled source
// runs in place of its bytecode.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "supervisor/shared/serial.h"

extern std::function<void()> tn_test_program;
extern size_t tn_test_completion;
// Set by dialogue tests: waiting with every input consumed ends the test run.
extern bool tn_input_must_last;

struct fake_channel_t {
    std::deque<uint8_t> in;
    std::string out;
    bool connected = false;
    bool output_enabled = true;
    // Called whenever the device asks how many bytes wait: a host model
    // answers what the device wrote so far.
    std::function<void()> on_poll;
};

// One fake per slot, in slot order.
extern fake_channel_t tn_fakes[static_cast<size_t>(serial_slot_t::count)];
fake_channel_t& fake(serial_slot_t slot);

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts the fake of slot in its slot, with input queued.
    fake_channel_t& attach(serial_slot_t slot, const std::string& input = "");
};
