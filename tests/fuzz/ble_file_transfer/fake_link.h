// What the target and its stand-in packet buffer share.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace fake_link {
extern std::deque<std::vector<uint8_t>> incoming;
extern std::vector<uint8_t> replies;
extern int packet_length;
}  // namespace fake_link
