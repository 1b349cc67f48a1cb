// Sanitizer defaults for unit programs. A unit's stand-ins deliberately
// replace library definitions of the same names (see tests/CMakeLists.txt),
// which the sanitizer would otherwise report as a one-definition violation.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}
