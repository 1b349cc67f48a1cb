/*
 * Bouncing contacts: a real key's contact chatters for a few milliseconds
 * when it closes or opens. The flips happen on the control thread that
 * asked for the change, at host-time spacing; a scanner's debouncer must
 * hide them however they fall between its scans.
 */
#include "sim/board/parts/key_contacts.h"

#include <chrono>
#include <thread>

// Turns key commands into contact changes and column drives. tn_part_contact_command checks the
// request, and tn_part_contact_move calls the given setter once per flip and once more to settle.
// tn_key_grid::command supplies a setter that stores the key in closed and then calls changed,
// through which the owner runs update. update works out every column afresh from closed and the
// rows' activity.
void tn_part_contact_move(const std::function<void(bool closed)>& set, bool closed, int bounce, int bounce_us) {
    // The start is chosen so that the last flip is the opposite of closed and the final set is a
    // real change. Closing with bounce 3 gives open, closed, open, then closed.
    bool position = (bounce % 2 == 0) ? closed : !closed;
    for (int i = 0; i < bounce; i++) {
        set(position);
        position = !position;
        std::this_thread::sleep_for(std::chrono::microseconds(bounce_us));
    }
    set(closed);
}

void tn_part_contact_command(const control_json& request, const std::function<void(bool closed)>& set) {
    if (!request.contains("pressed") || !request["pressed"].is_boolean()) {
        throw control_error("\"pressed\" must be true or false");
    }
    int bounce = request.value("bounce", 0);
    int bounce_us = request.value("bounce_us", 200);
    // The calling thread sleeps through the whole bounce, so these limits cap the requested sleep
    // at 1000 times 100000 us, or 100 seconds.
    if (bounce < 0 || bounce > 1000 || bounce_us < 0 || bounce_us > 100000) {
        throw control_error("\"bounce\" must be 0..1000 and \"bounce_us\" 0..100000");
    }
    tn_part_contact_move(set, request["pressed"].get<bool>(), bounce, bounce_us);
}

std::vector<int> tn_part_pads(const control_json& spec, const char* field) {
    if (!spec.contains(field) || !spec[field].is_array() || spec[field].empty()) {
        throw control_error(std::string("\"") + field + "\" must be a list of pads");
    }
    std::vector<int> pads;
    for (size_t i = 0; i < spec[field].size(); i++) {
        // tn_part_pad looks a pad up by field name, so each list entry is wrapped in an object of
        // its own.
        control_json one = {{"pad", spec[field][i]}};
        pads.push_back(tn_part_pad(one, "pad"));
    }
    return pads;
}

tn_key_grid::tn_key_grid(int row_count, std::vector<int> columns, const std::string& name, tn_drive conducting)
    : rows(row_count), column_pads(std::move(columns)), conduct(conducting) {
    closed.assign(static_cast<size_t>(rows) * column_pads.size(), 0);
    driver = tn_pads_driver(name.c_str());
}

void tn_key_grid::update(const std::function<bool(int row)>& row_active) {
    size_t n = column_pads.size();
    auto compute = [&] {
        // Columns start at none, so one whose last conducting key has opened is released.
        std::vector<tn_drive> drives(n, tn_drive::none);
        for (size_t c = 0; c < n; c++) {
            for (int r = 0; r < rows; r++) {
                if (closed[static_cast<size_t>(r) * n + c] != 0 && row_active(r)) {
                    drives[c] = conduct;
                    break;
                }
            }
        }
        return drives;
    };
    tn_part_drive_unlocked(m, generation, compute, [&](const std::vector<tn_drive>& drives) {
        for (size_t c = 0; c < n; c++) {
            tn_pads_set(column_pads[c], driver, drives[c]);
        }
    });
}

control_json tn_key_grid::command(const control_json& request, const std::function<void()>& changed) {
    size_t n = column_pads.size();
    if (request.contains("key")) {
        const control_json& key = request["key"];
        // The order matters: size and integer type are checked before get, and negative values are
        // refused before the conversion to size_t.
        if (!key.is_array() || key.size() != 2 || !key[0].is_number_integer() || !key[1].is_number_integer() ||
            key[0].get<int>() < 0 || key[0].get<int>() >= rows || key[1].get<int>() < 0 ||
            key[1].get<size_t>() >= n) {
            throw control_error("\"key\" must be [row, column] within the grid");
        }
        // closed is stored row by row: with 3 columns, key [2, 1] is at 2 * 3 + 1 = 7, and the
        // reply below turns 7 back into [7 / 3, 7 % 3].
        size_t at = key[0].get<size_t>() * n + key[1].get<size_t>();
        tn_part_contact_command(request, [this, at, &changed](bool down) {
            {
                // The lock covers just the store, because changed drives pads and must run with m
                // released.
                std::lock_guard<std::recursive_mutex> g(m);
                closed[at] = down ? 1 : 0;
            }
            changed();
        });
    }
    // A request without "key" comes straight here and changes nothing.
    std::lock_guard<std::recursive_mutex> g(m);
    control_json keys = control_json::array();
    for (size_t i = 0; i < closed.size(); i++) {
        if (closed[i] != 0) {
            keys.push_back({i / n, i % n});
        }
    }
    return {{"closed", keys}};
}
