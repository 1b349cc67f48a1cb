// Devices as the firmware sees them: a named record whose operations belong
// to its driver. The firmware finds a device by its board name and never
// looks inside; drivers keep their state behind `data`.
#pragma once

struct device {
    const char* name;
    const void* api;
    void* data;
};

// The device of that board name, or null when the board has none.
const device* device_get_binding(const char* name);
bool device_is_ready(const device* dev);
