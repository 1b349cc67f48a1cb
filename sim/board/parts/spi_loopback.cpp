// The MOSI-to-MISO loopback plug. MISO is driven strongly at MOSI's level
// from the moment it is attached until it goes.
#include "sim/board/parts/spi_loopback.h"

#include "sim/board/pads/pads.h"

// The watch takes a raw pointer to the part, so it is registered here, once the shared owner
// exists, and the destructor removes it. MISO is set to MOSI's present level straight away, since
// the watch reports changes and not the level it starts from.
std::shared_ptr<tn_spi_loopback> tn_spi_loopback::attach(int mosi, int miso) {
    auto part = std::make_shared<tn_spi_loopback>(mosi, miso);
    part->watch_ = tn_pads_watch_outside_bursts(mosi, on_mosi, part.get());
    part->follow(tn_pads_level(mosi));
    tn_spi_bus_attach(part);
    return part;
}

tn_spi_loopback::tn_spi_loopback(int mosi, int miso)
    : mosi_(mosi), miso_(miso), driver_(tn_pads_driver("spi-loopback")) {}

tn_spi_loopback::~tn_spi_loopback() {
    tn_pads_unwatch(watch_);
}

std::vector<uint8_t> tn_spi_loopback::bytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}

uint64_t tn_spi_loopback::pin_changes() {
    std::lock_guard<std::mutex> hold(lock_);
    return pin_changes_;
}

std::vector<std::string> tn_spi_loopback::violations() {
    return {};
}

void tn_spi_loopback::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    bytes_.clear();
    pin_changes_ = 0;
}

bool tn_spi_loopback::answers(const tn_spi_pads& pads) {
    return pads.mosi == mosi_ && pads.miso == miso_;
}

// The wire settings play no role: the same byte comes back in any mode, clock or bit order.
uint8_t tn_spi_loopback::exchange(uint8_t mosi, const tn_spi_wire&) {
    std::lock_guard<std::mutex> hold(lock_);
    bytes_.push_back(mosi);
    return mosi;
}

void tn_spi_loopback::on_mosi(void* ctx, int, bool level) {
    if (tn_spi_bus_emitting()) {
        return;
    }
    auto* self = static_cast<tn_spi_loopback*>(ctx);
    {
        std::lock_guard<std::mutex> hold(self->lock_);
        self->pin_changes_++;
    }
    // This runs after the lock is let go, so whatever the MISO change sets off can lock this part
    // again without a deadlock.
    self->follow(level);
}

void tn_spi_loopback::follow(bool level) {
    tn_pads_set(miso_, driver_, level ? tn_drive::high : tn_drive::low);
}

// The command's lambda shares ownership, so the part outlives a tn_spi_bus_detach_all as long as
// the command is registered. The reply is built before a clear, so a clearing request still
// returns what it empties.
control_json tn_part_spi_loopback_attach(const control_json& spec) {
    auto part = tn_spi_loopback::attach(tn_part_pad(spec, "mosi"), tn_part_pad(spec, "miso"));
    int id = tn_parts_add("spi_loopback", [part](const control_json& request) {
        control_json reply = {
            {"bytes", tn_spi_hex(part->bytes())}, {"pin_changes", part->pin_changes()}, {"violations", part->violations()}};
        if (request.value("clear", false)) {
            part->clear();
        }
        return reply;
    });
    return {{"id", id}};
}
