/*
 * The board's SD card socket and the card in it, in SPI mode, at the byte
 * level of a hardware SPI controller. The socket sits on SCK/MOSI/MISO and a
 * chip select; it holds MISO up (as a socket's pull-up does), so with no
 * card every byte reads 0xFF. A card is an image file that a user names:
 * block n of the card is bytes n*512.. of the file, written through as the
 * card accepts each block, so host tools read what the card holds.
 *
 * Kinds: "sdhc" (block addressing, CSD version 2, a version 2 card), "sdsc"
 * (byte addressing, CSD version 1, a version 2 card whose OCR has no
 * capacity bit) and "sdsc_v1" (byte addressing, a version 1 card that calls
 * CMD8 illegal). Knobs: stuck_idle (ACMD41 never leaves idle), crc_error
 * (every command answers R1 with the CRC error bit), write_protect (every
 * data block is refused with a write error), pull_after N (the card is
 * pulled out after N more bytes clocked while it is selected).
 *
 * The card checks what the controller does and lists the faults it sees: a
 * command frame whose CRC7 is wrong, a command of the start-up (CMD0, CMD1,
 * CMD8, CMD55, ACMD41, CMD58 while idle) clocked faster than 400 kHz, fewer than 74 clocks with the chip select
 * high before the first CMD0, a byte in a write where a token belongs.
 */
#pragma once

#include <cstdint>
#include <string>

#include "sim/host/control.h"

struct tn_sd_settings {
    std::string image;
    std::string kind = "sdhc";
    bool stuck_idle = false;
    bool crc_error = false;
    bool write_protect = false;
    int64_t pull_after = -1;  // -1: never
};

// The socket on these pads ("sck", "mosi", "miso", "cs", each optional, the
// board's SPI pads and D10 by default); attaching again keeps the first.
void tn_sd_socket_attach(const control_json& pads);
// Puts a card in (replacing one that is in); false with *error when the
// image cannot be used.
bool tn_sd_insert(const tn_sd_settings& settings, std::string* error);
void tn_sd_remove();
// Changes knobs of the card that is in (fields of tn_sd_settings' knob names).
void tn_sd_set_knobs(const control_json& knobs);
// {"inserted", "image", "kind", "blocks", "commands": ["CMD17 00000600", ...],
//  "blocks_read", "blocks_written", "max_frequency", "violations"}; clear
// empties the command log and the violations after.
control_json tn_sd_status(bool clear);

// The socket and its card as one JSON description, and back. Every change
// is kept in the environment variable named here, so the board's next start
// (a reset re-runs the simulator) finds the socket as it was.
constexpr char tn_sd_state_env[] = "TN_SIM_SD";
std::string tn_sd_describe();
void tn_sd_restore(const std::string& description);

// The CRC7 of a command frame or a CSD, shifted, with the end bit.
uint8_t tn_sd_crc7(const uint8_t* data, size_t len);
