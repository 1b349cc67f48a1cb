// PNG files of RGB pictures, for the scene renderer and the panels' glass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG of 8-bit RGB rows; false when the file cannot be written.
bool tn_png_write(const std::string& path, uint16_t width, uint16_t height, const std::vector<uint8_t>& rgb);
// A component of `bits` bits (4 to 7) widened to 8 by repeating its top bits,
// so full scale stays full scale.
uint8_t tn_png_widen(uint32_t value, int bits);
