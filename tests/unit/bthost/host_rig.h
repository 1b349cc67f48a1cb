// The host as a board's power-up starts it, for tests over the air: a state
// directory of the test's own without a settings file, then the settings,
// enable, the settings' load and identity 0.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "sim/rtos/bluetooth/sim_bt.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/settings/settings.h"

inline std::string bt_rig_state_dir(const std::string& name) {
    std::string dir = testing::TempDir() + name + "-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    unlink((dir + "/bt-settings.bin").c_str());
    return dir;
}

inline void bt_rig_power_up(const std::string& dir) {
    tn_bt_settings_attach(dir);
    ASSERT_EQ(bt_enable(nullptr), 0);
    ASSERT_EQ(settings_load(), 0);
    size_t count = 1;
    bt_addr_le_t id;
    bt_id_get(&id, &count);
    if (count == 0) {
        ASSERT_EQ(bt_id_create(nullptr, nullptr), 0);
    }
}
