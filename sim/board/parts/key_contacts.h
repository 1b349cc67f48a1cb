// What the key parts share: contacts that bounce when they change, and the
// fields of a key command.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/parts/parts.h"

// Moves a contact to `closed`: with `bounce` > 0 it first flips that many
// extra times, `bounce_us` apart (host time), before it settles. The caller's
// `set` drives the pads for one position of the contact.
void tn_part_contact_move(const std::function<void(bool closed)>& set, bool closed, int bounce, int bounce_us);

// A key command's "pressed" (required), "bounce" (0) and "bounce_us" (200),
// applied through `set`.
void tn_part_contact_command(const control_json& request, const std::function<void(bool closed)>& set);

// Pads listed in a field: an array of pad names or numbers, at least one.
std::vector<int> tn_part_pads(const control_json& spec, const char* field);

// Drives pads from what `compute` reads under `m`, with `m` let go: pad
// watchers run holding the GPIO model's lock and then take a part's lock, so
// a part that drove its pads under its own lock would order the two locks
// both ways. A change another thread made meanwhile is driven again.
template <typename Compute, typename Drive>
void tn_part_drive_unlocked(std::recursive_mutex& m, unsigned& generation, Compute compute, Drive drive) {
    for (;;) {
        unsigned mine;
        auto levels = [&] {
            std::lock_guard<std::recursive_mutex> g(m);
            mine = ++generation;
            return compute();
        }();
        drive(levels);
        std::lock_guard<std::recursive_mutex> g(m);
        if (generation == mine) {
            return;
        }
    }
}

// Keys at the crossings of rows and column pads, each with a diode. A key
// conducts while it is closed and its row is active; a column with a
// conducting key is driven to `conduct` (the row's level through the diode),
// else left to the chip's pull.
struct tn_key_grid {
    int rows = 0;
    std::vector<int> column_pads;
    std::vector<uint8_t> closed;  // rows x columns
    int driver = 0;
    tn_drive conduct = tn_drive::low;
    std::recursive_mutex m;
    unsigned generation = 0;

    tn_key_grid(int row_count, std::vector<int> columns, const std::string& name, tn_drive conducting);
    // Drives every column from the rows' activity.
    void update(const std::function<bool(int row)>& row_active);
    // {"key": [row, column], "pressed", "bounce", "bounce_us"}; the reply lists the closed keys.
    control_json command(const control_json& request, const std::function<void()>& changed);
};
