// The firmware's entry as the RTOS calls it (the application's main).
#pragma once

int tn_zephyr_main();
