// The board's wire log in the btsnoop format (version 1, HCI UART framing,
// datalink 1002) that Wireshark and tshark read: what the board's host said
// to its controller and heard back, one record per HCI packet, stamped with
// board time. The air writes its advertising commands, advertising reports,
// link events and every ACL packet (ATT and security manager PDUs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts a new log at `path` (replacing the file); false when it cannot be written.
bool tn_btsnoop_open(const std::string& path);
void tn_btsnoop_close();
bool tn_btsnoop_is_open();

enum class tn_hci_dir { to_controller, to_host };
// An HCI command (opcode and parameters), an event (code and parameters) and
// an ACL packet carrying one L2CAP frame.
void tn_btsnoop_command(uint16_t opcode, const std::vector<uint8_t>& params);
void tn_btsnoop_event(uint8_t code, const std::vector<uint8_t>& params);
void tn_btsnoop_acl(tn_hci_dir dir, uint16_t handle, uint16_t cid, const uint8_t* data, size_t len);
