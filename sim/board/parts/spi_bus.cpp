// The registry of outside SPI parts. Attaching and detaching happen on the
// control socket's threads while a controller looks parts up on the main
// thread, so lookups hand out shared owners and never hold the lock while a
// part runs.
#include "sim/board/parts/spi_bus.h"

#include <mutex>

namespace {

std::mutex& registry_lock() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<std::shared_ptr<tn_spi_part>>& registry() {
    static auto* parts = new std::vector<std::shared_ptr<tn_spi_part>>;
    return *parts;
}

thread_local int emitting = 0;

}  // namespace

void tn_spi_bus_attach(const std::shared_ptr<tn_spi_part>& part) {
    std::lock_guard<std::mutex> hold(registry_lock());
    registry().push_back(part);
}

void tn_spi_bus_detach_all() {
    std::lock_guard<std::mutex> hold(registry_lock());
    registry().clear();
}

std::vector<std::shared_ptr<tn_spi_part>> tn_spi_bus_parts(const tn_spi_pads& pads) {
    std::vector<std::shared_ptr<tn_spi_part>> all;
    {
        std::lock_guard<std::mutex> hold(registry_lock());
        all = registry();
    }
    std::vector<std::shared_ptr<tn_spi_part>> found;
    for (const auto& part : all) {
        if (part->answers(pads)) {
            found.push_back(part);
        }
    }
    return found;
}

bool tn_spi_bus_emitting() {
    return emitting > 0;
}

tn_spi_bus_emit_scope::tn_spi_bus_emit_scope() {
    emitting++;
}

tn_spi_bus_emit_scope::~tn_spi_bus_emit_scope() {
    emitting--;
}

std::string tn_spi_hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
