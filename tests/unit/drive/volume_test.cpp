/*
 * Who may write the volume, the LOCKED claim with its nesting, and the lazy
 * flush's countdown, driven tick by tick.
 */
#include <gtest/gtest.h>

#include "extmod/vfs_fat.h"
#include "sim/board/flash/sim_flash.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"
#include "zephyr/storage/flash_map.h"

namespace {

TEST(Volume, WritabilityFollowsTheGuardFlags) {
    struct Case {
        bool guard, usb, bypass;
        bool python_may, usb_may;
    };
    // The first three values are the flags, the last two the expected answers. Without the guard
    // both sides may write; with it the usb flag picks exactly one side; the bypass opens the
    // volume to both again. So guard alone leaves Python as the only writer.
    for (Case c : {Case{false, false, false, true, true}, Case{false, true, false, true, true},
                   Case{true, true, false, false, true}, Case{true, true, true, true, true},
                   Case{true, false, false, true, false}, Case{true, false, true, true, true}}) {
        fs_user_mount_t v = {};
        filesystem_set_concurrent_write_protection(&v, c.guard);
        filesystem_set_writable_by_usb(&v, c.usb);
        filesystem_set_ignore_write_protection(&v, c.bypass);
        EXPECT_EQ(filesystem_is_writable_by_python(&v), c.python_may) << c.guard << c.usb << c.bypass;
        EXPECT_EQ(filesystem_is_writable_by_usb(&v), c.usb_may) << c.guard << c.usb << c.bypass;
    }
}

TEST(Volume, TheClaimNestsForSupervisorWritersAndShutsOutOthers) {
    fs_user_mount_t v = {};
    filesystem_set_concurrent_write_protection(&v, true);
    filesystem_set_writable_by_usb(&v, true);
    ASSERT_TRUE(filesystem_lock(&v));
    ASSERT_TRUE(filesystem_lock(&v));
    // The volume belongs to the USB side here, so Python may write only because the claim is held.
    EXPECT_TRUE(filesystem_is_writable_by_python(&v));
    EXPECT_FALSE(blockdev_lock(&v)) << "the host finds the volume claimed";
    filesystem_unlock(&v);
    // Two locks need two unlocks: the first one only lowers the nesting and the volume stays
    // claimed.
    EXPECT_TRUE(v.blockdev.flags & VOLUME_FLAG_LOCKED);
    filesystem_unlock(&v);
    EXPECT_FALSE(v.blockdev.flags & (VOLUME_FLAG_LOCKED | VOLUME_FLAG_BYPASS_WRITE_GUARD));
    // With the last unlock the bypass goes too, and the guard shuts Python out as before.
    EXPECT_FALSE(filesystem_is_writable_by_python(&v));
    ASSERT_TRUE(blockdev_lock(&v));
    EXPECT_FALSE(filesystem_lock(&v)) << "a writer finds the host's claim";
    filesystem_unlock(&v);
    EXPECT_TRUE(v.blockdev.flags & VOLUME_FLAG_LOCKED) << "an unmatched unlock leaves the host's claim";
    blockdev_unlock(&v);
    EXPECT_FALSE(v.blockdev.flags & VOLUME_FLAG_LOCKED);
}

TEST(Volume, TheLazyFlushComesAfterAThousandTicks) {
    tn_sim_flash::restore_power();
    supervisor_flash_init();
    // Flushing first leaves no earlier write pending that could disturb the countdown.
    ASSERT_TRUE(filesystem_flush());
    tn_sim_flash::detach();
    std::vector<uint8_t> a(512, 0x61), b(512, 0x62), now(512);
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 70, 1), 0u);
    // The same block is written twice. The first contents are expected on the flash before the
    // countdown ends, while the second wait in the cache.
    ASSERT_EQ(supervisor_flash_write_blocks(b.data(), 70, 1), 0u);
    const flash_area* fa = nullptr;
    flash_area_open(5, &fa);
    auto on_flash = [&] {
        // Reading through the flash map goes past the cache and shows what the chip holds, here
        // from byte 70 * 512 = 35840.
        flash_area_read(fa, 70 * 512, now.data(), 512);
        return now;
    };
    for (int i = 0; i < 999; i++) {
        filesystem_tick();
    }
    filesystem_background();
    EXPECT_TRUE(on_flash() == a);
    // This is tick 1000. After 999 ticks the background call above still had to leave the old
    // contents alone.
    filesystem_tick();
    filesystem_background();
    EXPECT_TRUE(on_flash() == b);
}

}  // namespace
