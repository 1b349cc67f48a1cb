/*
 * The RTOS's error numbers that the flash model returns (negated). Literal
 * values: they are the RTOS C library's, not the host's.
 */
#pragma once

namespace tn_sim_flash {

constexpr int kENOENT = 2;
constexpr int kEIO = 5;
constexpr int kENODEV = 19;
constexpr int kEINVAL = 22;

}  // namespace tn_sim_flash
