// Built with collection before every allocation and poisoned frees: an
// object only the tests' hidden variable refers to is gone at the next
// allocation, while one held in the state record survives.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace {

constexpr uintptr_t HIDE = 0x5a5a5a5au;
uintptr_t hidden;  // not a root: the collector cannot see this reference

__attribute__((noinline)) void make_object(bool rooted) {
    auto* p = static_cast<uint32_t*>(gc_alloc(32, 0));
    for (int i = 0; i < 8; ++i) {
        p[i] = 0x11111111u * static_cast<uint32_t>(i);
    }
    QX_STATE_VM(board_uart_bus) = rooted ? p : nullptr;
    hidden = reinterpret_cast<uintptr_t>(p) ^ HIDE;
}

class Stress : public ::testing::Test {
protected:
    void SetUp() override { core_start(8 * 1024); }
    void TearDown() override { core_stop(); }
};

TEST_F(Stress, AMissingRootIsCaughtAtTheNextAllocation) {
    // The machine stack is left out of the roots (no stack top): what a
    // subsystem keeps in static storage is exactly what this mode exposes.
    QX_STATE_THREAD(stack_top) = nullptr;
    for (bool rooted : {true, false}) {
        make_object(rooted);
        gc_alloc(16, 0);
        auto* p = reinterpret_cast<uint32_t*>(hidden ^ HIDE);
        bool intact = true;
        for (int i = 1; i < 8; ++i) {
            intact = intact && p[i] == 0x11111111u * static_cast<uint32_t>(i);
        }
        EXPECT_EQ(intact, rooted) << (rooted ? "rooted object lost" : "dropped root went unnoticed");
    }
}

}  // namespace
