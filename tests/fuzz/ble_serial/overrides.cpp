// The same single checked link as the ATT server's target: every PDU the
// board sends, notifications of console output included, must fit its MTU.
#include "tests/fuzz/att_server/overrides.cpp"
