// The application's main as the RTOS calls it once it has booted: the root of
// the board image's link (cmake/board.cmake), which the RTOS completes.
#include "ports/zephyr-tn/zephyr_main.h"

extern "C" int main() {
    return tn_zephyr_main();
}
