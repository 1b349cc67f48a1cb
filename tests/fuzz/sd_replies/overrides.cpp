// Stands in for the supervisor's answer: the fuzzing process is always
// running a program, so the SD card driver takes the bus.
bool vm_is_running() {
    return true;
}
