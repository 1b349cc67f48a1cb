/*
 * The I2C parts on the board's pads: each attachment puts one part on a
 * pair of pads (SCL, SDA) as an open-drain driver of its own, with a pin
 * engine watching both pads, so a bit-banged bus on those pads reaches it.
 * The TWIM model reaches the same parts at the byte level: while a hardware
 * transfer puts its edges on the pads, the pin engines of those pads are
 * held, so a part never sees one transfer twice.
 *
 * Attachments are made and removed from the control socket's thread and
 * used from the firmware's; one lock guards them all.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/board/pads/pads.h"
#include "sim/board/parts/i2c_part.h"

// The new attachment's id; std::invalid_argument for the same pad twice.
int tn_i2c_attach(std::unique_ptr<tn_i2c_part> part, int scl_pad, int sda_pad);
bool tn_i2c_detach(int id);
void tn_i2c_detach_all();
// False when there is no such attachment.
bool tn_i2c_part_record(int id, std::vector<tn_i2c_segment>* log, std::vector<std::string>* violations);

// A line the part lets go keeps its pull-up: the part's board carries them,
// as breakout boards do.
tn_drive tn_i2c_drive(bool low);

// One hardware transfer on a pad pair: holds the lock and the pin engines of
// those pads while it lives. `parts` are the parts on exactly those pads,
// `drivers` their pad driver ids, index for index.
class tn_i2c_hw_transfer {
public:
    tn_i2c_hw_transfer(int scl_pad, int sda_pad);
    ~tn_i2c_hw_transfer();
    tn_i2c_hw_transfer(const tn_i2c_hw_transfer&) = delete;
    tn_i2c_hw_transfer& operator=(const tn_i2c_hw_transfer&) = delete;

    std::vector<tn_i2c_part*> parts;
    std::vector<int> drivers;
};
