/*
 * The flash model's chip operations, for the flash map: bounds and alignment
 * are checked here, so every caller gets the NOR rules and the power cut.
 */
#pragma once

#include "sim/board/flash/sim_flash.h"

#include <cstddef>
#include <cstdint>

namespace tn_sim_flash {

struct ChipInfo {
    size_t size;
    size_t page_size;
    size_t write_block;
};

const ChipInfo& chip_info(Chip chip);
int chip_read(Chip chip, size_t off, void* dst, size_t len);
int chip_program(Chip chip, size_t off, const void* src, size_t len);
int chip_erase(Chip chip, size_t off, size_t len);

}  // namespace tn_sim_flash
