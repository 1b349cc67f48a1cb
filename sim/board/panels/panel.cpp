/*
 * The panels' shared core (panel.h): the part command, the glass's PNG, the
 * dump thread and the SPI side every SPI panel shares.
 */
#include "sim/board/panels/panel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sim/board/pads/pads.h"
#include "sim/board/parts/parts.h"
#include "sim/host/png_file.h"

namespace {

// Keeps what a simulated panel remembers (its command log, its violations, when its glass last
// changed) and lets the control side and a background thread read it back. A panel enters through
// tn_panels_add, which gives it an id, a part command and a place in the list the dump thread
// polls. On SPI, pad watches and bus calls take the panel's lock and pass to the kind's on_select,
// on_byte and on_reset_pad. The registry's lock covers only the list and the dumper flag; a
// panel's own lock covers its state.
constexpr size_t log_limit = 20000;
// How long the glass must stay still for a frame to count as complete.
constexpr uint64_t settle_ns = 5'000'000;
constexpr char dump_env[] = "TN_SIM_SCREEN_DUMP";

struct panel_world {
    std::mutex m;
    std::vector<std::shared_ptr<tn_panel>> panels;
    bool dumper = false;
};

// Allocated once and never freed, so the detached dump thread can still reach the registry while
// the process exits and static objects are being destroyed.
panel_world& pw() {
    static panel_world* w = new panel_world;
    return *w;
}

// Polls in host time; what it writes depends only on board time.
void dump_loop() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string dir = tn_panels_screen_dump();
        if (dir.empty()) {
            continue;
        }
        // The list is copied under the registry lock and the PNGs are written after it is
        // released, so slow file work does not hold up tn_panels_add or tn_panels_list. The shared
        // pointers keep the panels alive meanwhile.
        std::vector<std::shared_ptr<tn_panel>> panels;
        {
            std::lock_guard<std::mutex> g(pw().m);
            panels = pw().panels;
        }
        for (const auto& p : panels) {
            p->dump_if_settled(dir, tn_pads_now());
        }
    }
}

// The flag is tested and set under the registry lock, so two callers cannot both start a thread.
// The thread runs on when the folder is cleared and skips its work until one is set again.
void start_dumper() {
    std::lock_guard<std::mutex> g(pw().m);
    if (pw().dumper) {
        return;
    }
    pw().dumper = true;
    std::thread(dump_loop).detach();
}

}  // namespace

tn_panel::tn_panel(std::string kind_name, int glass_width, int glass_height)
    : kind(std::move(kind_name)), glass_width_(glass_width), glass_height_(glass_height) {}

// A full log drops the line, counts it and answers -1, which relog ignores, so a caller can pass
// the answer on untested.
int tn_panel::log(std::string line) {
    if (log_.size() >= log_limit) {
        log_dropped_++;
        return -1;
    }
    log_.push_back(std::move(line));
    return static_cast<int>(log_.size()) - 1;
}

void tn_panel::relog(int at, std::string line) {
    if (at >= 0 && static_cast<size_t>(at) < log_.size()) {
        log_[static_cast<size_t>(at)] = std::move(line);
    }
}

// A fault that repeats is counted on its first report, so one bad frame
// does not bury the rest.
void tn_panel::violation(std::string text) {
    // Only a repeat of the latest text is folded in. The first repeat raises repeats_ to 1 and
    // reads "(2 times)"; a different fault in between starts a new entry.
    if (!violations_.empty() && text == last_violation_) {
        violations_.back() = text + " (" + std::to_string(++repeats_ + 1) + " times)";
        return;
    }
    if (violations_.size() < log_limit) {
        last_violation_ = text;
        repeats_ = 0;
        violations_.push_back(std::move(text));
    }
}

// Moves the generation on and restarts the settle time, so a run of writes counts as one frame
// until it pauses.
void tn_panel::glass_changed() {
    generation_++;
    changed_ns_ = tn_pads_now();
}

// The glass starts out black, so a render that returns early shows a dark panel.
std::vector<uint8_t> tn_panel::glass_rgb() {
    std::vector<tn_rgb> glass(static_cast<size_t>(glass_width_) * glass_height_, tn_rgb{0, 0, 0});
    render(&glass);
    std::vector<uint8_t> rgb;
    rgb.reserve(glass.size() * 3);
    for (const tn_rgb& p : glass) {
        rgb.insert(rgb.end(), {p.r, p.g, p.b});
    }
    return rgb;
}

bool tn_panel::write_png(const std::string& path) {
    return tn_png_write(path, static_cast<uint16_t>(glass_width_), static_cast<uint16_t>(glass_height_), glass_rgb());
}

bool tn_panel::dump_if_settled(const std::string& dir, uint64_t now_ns) {
    std::lock_guard<std::mutex> hold(lock_);
    // Both generations start at 0, so a glass that never changed is not written. With a change at
    // 12 ms of board time, polls before 17 ms answer false.
    if (generation_ == dumped_generation_ || now_ns < changed_ns_ + settle_ns) {
        return false;
    }
    // Marked before the write, so one generation gets one attempt, even if the file cannot be
    // written.
    dumped_generation_ = generation_;
    char name[64];
    snprintf(name, sizeof name, "/%s-%d-%06u.png", kind.c_str(), id, frames_++);
    return write_png(dir + name);
}

control_json tn_panel::command(const control_json& request) {
    std::string op = request.value("op", std::string());
    // Held for the whole request, so the answer is one consistent state with no bus byte landing
    // halfway through.
    std::lock_guard<std::mutex> hold(lock_);
    if (op == "png") {
        std::string path = request.at("path").get<std::string>();
        if (!write_png(path)) {
            throw control_error("cannot write " + path);
        }
        return {{"width", glass_width_}, {"height", glass_height_}};
    }
    if (op == "ram") {
        return ram();
    }
    if (op == "glass") {
        return {{"width", glass_width_}, {"height", glass_height_}, {"rgb", tn_spi_hex(glass_rgb())}};
    }
    if (op == "clear") {
        log_.clear();
        log_dropped_ = 0;
        violations_.clear();
        last_violation_.clear();
        return control_json::object();
    }
    control_json reply;
    if (op.empty() || op == "log") {
        reply["log"] = log_;
        reply["log_dropped"] = log_dropped_;
    }
    if (op.empty() || op == "violations") {
        reply["violations"] = violations_;
    }
    // Still null means that no branch above knew the op; an empty op has filled in both lists by
    // now.
    if (reply.is_null()) {
        throw control_error("\"op\" must be png, glass, log, violations, ram or clear");
    }
    return reply;
}

// ---- the SPI side ----

tn_panel_spi::~tn_panel_spi() {
    // The watches carry a bare pointer to this panel, so they must go before it does.
    for (int watch : watches_) {
        tn_pads_unwatch(watch);
    }
}

// The panel's board pulls its chip select to idle and its reset high, as
// breakout boards do, so a pin the firmware lets go neither selects the
// panel nor holds it in reset.
void tn_panel_spi::connect(const std::shared_ptr<tn_panel_spi>& self) {
    // The pulls are set before the watches are added, so settling the pads to idle does not reach
    // on_cs or on_reset as an edge.
    int pulls = tn_pads_driver("panel-pull");
    if (pads_.cs >= 0) {
        tn_pads_set(pads_.cs, pulls, pads_.cs_active_high ? tn_drive::pull_down : tn_drive::pull_up);
    }
    if (pads_.reset >= 0) {
        tn_pads_set(pads_.reset, pulls, tn_drive::pull_up);
    }
    if (pads_.cs >= 0) {
        watches_.push_back(tn_pads_watch(pads_.cs, on_cs, this));
        // Set directly and not through select, so a panel that joins with its select already
        // active gets no on_select for it.
        selected_ = tn_pads_level(pads_.cs) == pads_.cs_active_high;
    }
    if (pads_.reset >= 0) {
        watches_.push_back(tn_pads_watch(pads_.reset, on_reset, this));
    }
    tn_spi_bus_attach(self);
}

bool tn_panel_spi::answers(const tn_spi_pads& pads) {
    std::lock_guard<std::mutex> hold(panel_lock());
    // Without a chip select the clock and data pads alone decide.
    return pads.sck == pads_.sck && pads.mosi == pads_.mosi && (pads_.cs < 0 || selected_);
}

uint8_t tn_panel_spi::exchange(uint8_t mosi, const tn_spi_wire&) {
    // The D/C level is sampled once for each byte, as the byte is exchanged; without a D/C pad
    // data is false and the kind must find the difference in the bits.
    bool data = pads_.dc >= 0 && tn_pads_level(pads_.dc);
    std::lock_guard<std::mutex> hold(panel_lock());
    on_byte(data, mosi);
    return 0xFF;
}

void tn_panel_spi::transfer_begin() {
    if (pads_.cs < 0) {
        select(true);
    }
}

void tn_panel_spi::transfer_end() {
    if (pads_.cs < 0) {
        select(false);
    }
}

void tn_panel_spi::on_cs(void* ctx, int, bool level) {
    auto* self = static_cast<tn_panel_spi*>(ctx);
    self->select(level == self->pads_.cs_active_high);
}

void tn_panel_spi::on_reset(void* ctx, int, bool level) {
    auto* self = static_cast<tn_panel_spi*>(ctx);
    std::lock_guard<std::mutex> hold(self->panel_lock());
    self->on_reset_pad(!level);
}

void tn_panel_spi::select(bool active) {
    std::lock_guard<std::mutex> hold(panel_lock());
    // Only real changes pass, so on_select sees selections and releases in turn.
    if (active == selected_) {
        return;
    }
    selected_ = active;
    on_select(active);
}

// ---- registry and helpers ----

void tn_panels_set_screen_dump(const std::string& dir) {
    if (dir.empty()) {
        unsetenv(dump_env);
        return;
    }
    setenv(dump_env, dir.c_str(), 1);
    start_dumper();
}

std::string tn_panels_screen_dump() {
    const char* dir = getenv(dump_env);
    return dir != nullptr ? dir : "";
}

control_json tn_panels_list() {
    std::lock_guard<std::mutex> g(pw().m);
    control_json list = control_json::array();
    for (const auto& p : pw().panels) {
        list.push_back({{"id", p->id}, {"kind", p->kind}});
    }
    return list;
}

int tn_panels_add(const std::shared_ptr<tn_panel>& panel) {
    int id = tn_parts_add(panel->kind, [panel](const control_json& request) { return panel->command(request); });
    panel->id = id;
    {
        // The id is set before the panel joins the list, since the dump thread puts it in file
        // names and tn_panels_list reports it.
        std::lock_guard<std::mutex> g(pw().m);
        pw().panels.push_back(panel);
    }
    if (!tn_panels_screen_dump().empty()) {
        start_dumper();
    }
    return id;
}

namespace {

int optional_pad(const control_json& spec, const char* field) {
    return spec.contains(field) ? tn_part_pad(spec, field) : -1;
}

}  // namespace

tn_panel_spi_pads tn_panel_spi_pads_of(const control_json& spec) {
    tn_panel_spi_pads p;
    p.sck = tn_part_pad(spec, "sck");
    p.mosi = tn_part_pad(spec, "mosi");
    p.cs = optional_pad(spec, "cs");
    p.dc = optional_pad(spec, "dc");
    p.reset = optional_pad(spec, "reset");
    std::string active = spec.value("cs_active", std::string("low"));
    if (active != "low" && active != "high") {
        throw control_error("\"cs_active\" must be \"low\" or \"high\"");
    }
    p.cs_active_high = active == "high";
    return p;
}

int tn_panel_int(const control_json& spec, const char* field, int fallback, int low, int high) {
    if (!spec.contains(field)) {
        return fallback;
    }
    const control_json& v = spec.at(field);
    // Compared as 64 bits before narrowing: 4294967301 would otherwise shrink to 5 and pass a
    // range of 0..10.
    if (!v.is_number_integer() || v.get<int64_t>() < low || v.get<int64_t>() > high) {
        throw control_error(std::string("\"") + field + "\" must be a whole number " + std::to_string(low) + ".." +
                            std::to_string(high));
    }
    return v.get<int>();
}

std::string tn_panel_hex2(int v) {
    static const char digits[] = "0123456789abcdef";
    return {digits[v >> 4 & 15], digits[v & 15]};
}
