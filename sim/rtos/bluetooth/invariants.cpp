// The host's contract with the firmware, gathered for the end of every test.
#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/sim_bt.h"

namespace {

// Joins the non-zero counts of broken host rules into one line of text, so an empty string means
// that each count was zero. Counts of 2 and 1 for the first two rules read "2 callbacks ran ...; 1
// references held ...".
void note(std::string* out, int count, const char* what) {
    if (count != 0) {
        out->append(out->empty() ? "" : "; ").append(std::to_string(count)).append(" ").append(what);
    }
}

}  // namespace

std::string tn_bt_invariant_breaches() {
    std::string out;
    note(&out, tn_bt_callbacks_while_disabled(), "callbacks ran while the host was not enabled");
    note(&out, tn_bt_conn_refs_on_gone_links(), "references held on links already gone");
    note(&out, tn_air_oversized_notifications(), "notifications longer than their link's MTU - 3 on the air");
    note(&out, tn_air_oversized_adv_sets(), "advertising sets over 31 bytes on the air");
    return out;
}
