// No ATT layer: links carry no ATT traffic and PDUs that arrive are dropped.
#include "sim/rtos/bluetooth/link.h"

void tn_bt_att_link_up(tn_bt_link*) {}
void tn_bt_att_link_down(tn_bt_link*) {}
void tn_bt_att_receive(tn_bt_link*, const uint8_t*, uint16_t) {}
void tn_bt_att_security_changed(tn_bt_link*) {}
void tn_bt_att_bond_deleted(uint8_t, const bt_addr_le_t*) {}
void tn_bt_att_reset(void) {}
void tn_bt_peer_att_link_up(tn_bt_link*) {}
void tn_bt_peer_att_link_down(tn_bt_link*) {}
void tn_bt_peer_att_receive(tn_bt_link*, const uint8_t*, uint16_t) {}
