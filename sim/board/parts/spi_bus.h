/*
 * The outside SPI parts as a controller meets them. A hardware controller
 * (the SPIM model) moves whole bytes: it asks the parts on its pads for each
 * byte's answer and then writes the transfer's edges to the pads with their
 * times. A bit-banged controller moves pins, and each part decodes them
 * itself from the pads it watches. While a hardware controller writes its
 * edges, the pin-level decoders stand aside (the bytes were exchanged
 * already), so one part serves both paths and counts every byte once.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the controller clocks: mode 0..3 (CPOL * 2 + CPHA), the clock on
// the wire in Hz, and the bit order.
struct tn_spi_wire {
    uint8_t mode;
    uint32_t frequency;
    bool lsb_first;
};

struct tn_spi_pads {
    int sck;
    int mosi;
    int miso;
};

class tn_spi_part {
   public:
    virtual ~tn_spi_part() = default;
    // Whether the part answers a controller on these pads now (a chip
    // select, when the part has one, must be active).
    virtual bool answers(const tn_spi_pads& pads) = 0;
    // One byte of a hardware transfer: what the part puts on MISO.
    virtual uint8_t exchange(uint8_t mosi, const tn_spi_wire& wire) = 0;
    // Around one hardware transfer (a window for parts without a chip select).
    virtual void transfer_begin() {}
    virtual void transfer_end() {}
    // The outside driver through which the part drives MISO (-1: none).
    virtual int miso_driver() const = 0;
};

// Parts stay attached for the board's run (tests start over with detach_all,
// which lets the bus's owners go).
void tn_spi_bus_attach(const std::shared_ptr<tn_spi_part>& part);
void tn_spi_bus_detach_all();
// The parts that answer a controller on these pads now.
std::vector<std::shared_ptr<tn_spi_part>> tn_spi_bus_parts(const tn_spi_pads& pads);

// True on the thread of a hardware controller while it writes its edges.
bool tn_spi_bus_emitting();
class tn_spi_bus_emit_scope {
   public:
    tn_spi_bus_emit_scope();
    ~tn_spi_bus_emit_scope();
    tn_spi_bus_emit_scope(const tn_spi_bus_emit_scope&) = delete;
    tn_spi_bus_emit_scope& operator=(const tn_spi_bus_emit_scope&) = delete;
};

// Bytes as the parts' logs show them: two lower-case hex digits each.
std::string tn_spi_hex(const std::vector<uint8_t>& bytes);
