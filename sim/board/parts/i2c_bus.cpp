/*
 * I2C attachments on the pads (i2c_bus.h). A pad watch callback runs on the
 * thread that changed the pad, possibly inside another pad call, so the
 * lock is recursive; an attachment is unlinked under the lock before its
 * watches are removed, and a callback finds it by id, never by pointer.
 *
 * A clock stretch ends in wire time: the part lets SCL go once the thread
 * that waits on the bus has busy-waited past the stretch's end, and the pad
 * change carries that end as its time.
 */
#include "sim/board/parts/i2c_bus.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "sim/board/pads/pads.h"
#include "sim/rtos/sim_kernel.h"

namespace {

struct attachment;

// The engine's way onto the pads: the part's own open-drain driver.
struct pad_wire : tn_i2c_wire {
    attachment* owner = nullptr;
    void hold(tn_i2c_line line, bool low) override;
    void release_scl_after(uint64_t ns) override;
};

struct attachment {
    int id = 0;
    std::unique_ptr<tn_i2c_part> part;
    int scl = 0;
    int sda = 0;
    int driver = 0;
    int watches[2] = {-1, -1};
    pad_wire wire;
    std::unique_ptr<tn_i2c_pin_engine> engine;

    int pad(tn_i2c_line line) const { return line == tn_i2c_line::scl ? scl : sda; }
};

struct stretch_end {
    uint64_t ns;
    int id;
};

// Never destroyed: a pad callback may still come while the process exits.
struct i2c_world {
    std::recursive_mutex lock;
    std::map<int, std::unique_ptr<attachment>> attached;
    int next_id = 1;
    int held_scl = -1;  // the pads of the hardware transfer under way
    int held_sda = -1;
    std::vector<stretch_end> stretches;
};

i2c_world& w() {
    static i2c_world* world = new i2c_world;
    return *world;
}


void pad_wire::hold(tn_i2c_line line, bool low) {
    tn_pads_set(owner->pad(line), owner->driver, tn_i2c_drive(low));
}

void pad_wire::release_scl_after(uint64_t ns) {
    std::lock_guard<std::recursive_mutex> lock(w().lock);
    w().stretches.push_back({tn_pads_now() + ns, owner->id});
}

void on_wire_time(int64_t wire_ns) {
    std::vector<std::pair<stretch_end, std::pair<int, int>>> due;  // with the pad and the driver
    {
        std::lock_guard<std::recursive_mutex> lock(w().lock);
        for (auto it = w().stretches.begin(); it != w().stretches.end();) {
            auto a = w().attached.find(it->id);
            if (static_cast<int64_t>(it->ns) > wire_ns && a != w().attached.end()) {
                ++it;
                continue;
            }
            if (a != w().attached.end()) {
                due.push_back({*it, {a->second->scl, a->second->driver}});
            }
            it = w().stretches.erase(it);
        }
    }
    for (const auto& [end, where] : due) {
        tn_pads_set_at(where.first, where.second, tn_i2c_drive(false), end.ns);
    }
}

void on_pad(void* ctx, int pad, bool level) {
    std::lock_guard<std::recursive_mutex> lock(w().lock);
    auto it = w().attached.find(static_cast<int>(reinterpret_cast<intptr_t>(ctx)));
    if (it == w().attached.end()) {
        return;
    }
    attachment& a = *it->second;
    if (a.scl == w().held_scl && a.sda == w().held_sda) {
        return;
    }
    a.engine->edge(pad == a.scl ? tn_i2c_line::scl : tn_i2c_line::sda, level);
}

void hold_lines(attachment& a) {
    for (tn_i2c_line line : {tn_i2c_line::scl, tn_i2c_line::sda}) {
        a.wire.hold(line, a.part->holds_low(line));
    }
}

}  // namespace

tn_drive tn_i2c_drive(bool low) {
    return low ? tn_drive::open_drain_low : tn_drive::pull_up;
}

// No pad call is made under the lock: the pads may call back into it from
// the firmware's thread while holding their own.
int tn_i2c_attach(std::unique_ptr<tn_i2c_part> part, int scl_pad, int sda_pad) {
    if (scl_pad == sda_pad) {
        throw std::invalid_argument("SCL and SDA need two pads");
    }
    static std::once_flag listening;
    std::call_once(listening, [] { tn_sim_wire_listen(on_wire_time); });
    auto a = std::make_unique<attachment>();
    a->scl = scl_pad;
    a->sda = sda_pad;
    a->driver = tn_pads_driver(part->kind.c_str());
    a->part = std::move(part);
    a->wire.owner = a.get();
    a->engine = std::make_unique<tn_i2c_pin_engine>(*a->part, a->wire, tn_pads_level(scl_pad), tn_pads_level(sda_pad));
    attachment* ref = a.get();
    {
        std::lock_guard<std::recursive_mutex> lock(w().lock);
        a->id = w().next_id++;
        w().attached[a->id] = std::move(a);
    }
    void* ctx = reinterpret_cast<void*>(static_cast<intptr_t>(ref->id));
    ref->watches[0] = tn_pads_watch(scl_pad, on_pad, ctx);
    ref->watches[1] = tn_pads_watch(sda_pad, on_pad, ctx);
    hold_lines(*ref);
    return ref->id;
}

bool tn_i2c_detach(int id) {
    std::unique_ptr<attachment> a;
    {
        std::lock_guard<std::recursive_mutex> lock(w().lock);
        auto it = w().attached.find(id);
        if (it == w().attached.end()) {
            return false;
        }
        a = std::move(it->second);
        w().attached.erase(it);
    }
    for (int watch : a->watches) {
        tn_pads_unwatch(watch);
    }
    tn_pads_set(a->scl, a->driver, tn_drive::none);
    tn_pads_set(a->sda, a->driver, tn_drive::none);
    return true;
}

void tn_i2c_detach_all() {
    std::vector<int> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(w().lock);
        for (const auto& [id, a] : w().attached) {
            ids.push_back(id);
        }
    }
    for (int id : ids) {
        tn_i2c_detach(id);
    }
}

bool tn_i2c_part_record(int id, std::vector<tn_i2c_segment>* log, std::vector<std::string>* violations) {
    std::lock_guard<std::recursive_mutex> lock(w().lock);
    auto it = w().attached.find(id);
    if (it == w().attached.end()) {
        return false;
    }
    *log = it->second->part->log();
    *violations = it->second->part->violations();
    return true;
}

tn_i2c_hw_transfer::tn_i2c_hw_transfer(int scl_pad, int sda_pad) {
    w().lock.lock();
    w().held_scl = scl_pad;
    w().held_sda = sda_pad;
    for (const auto& [id, a] : w().attached) {
        if (a->scl == scl_pad && a->sda == sda_pad) {
            parts.push_back(a->part.get());
            drivers.push_back(a->driver);
        }
    }
}

tn_i2c_hw_transfer::~tn_i2c_hw_transfer() {
    w().held_scl = -1;
    w().held_sda = -1;
    w().lock.unlock();
}
