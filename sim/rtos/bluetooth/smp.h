// The security manager's PDUs (L2CAP channel 6) as both ends of the air
// build and read them, and the pairing model they share: LE Secure
// Connections Just Works, in which both ends trade public keys, a
// confirmation, their random values and their key checks, then the central
// encrypts the link with the key both derived. The model keeps the messages
// and their order, not the cryptography: the key is a mix of the two public
// values that both ends compute alike.
#pragma once

#include <cstdint>
#include <vector>

#include "zephyr/bluetooth/conn.h"

namespace tn_smp {

enum code : uint8_t {
    pairing_request = 0x01,
    pairing_response = 0x02,
    pairing_confirm = 0x03,
    pairing_random = 0x04,
    pairing_failed = 0x05,
    security_request = 0x0b,
    public_key = 0x0c,
    dhkey_check = 0x0d,
};

// AuthReq bits.
inline constexpr uint8_t auth_bonding = 0x01;
inline constexpr uint8_t auth_mitm = 0x04;
inline constexpr uint8_t auth_sc = 0x08;

// Reasons of Pairing Failed.
inline constexpr uint8_t err_auth_requirements = 0x03;
inline constexpr uint8_t err_unspecified = 0x08;

// IO capabilities.
inline constexpr uint8_t io_no_input_no_output = 0x03;

// How long a pairing may take before it fails.
inline constexpr int64_t timeout_ns = 30'000'000'000;

std::vector<uint8_t> pairing_pdu(uint8_t code, uint8_t io_cap, uint8_t auth);
std::vector<uint8_t> value_pdu(uint8_t code, const uint8_t* value, size_t len);
std::vector<uint8_t> failed_pdu(uint8_t reason);
// The length a PDU of `code` has (0 for an unknown code).
size_t pdu_length(uint8_t code);
// The key both ends derive from the two public values, the central's first.
void derive_key(const uint8_t central_pk[64], const uint8_t peripheral_pk[64], uint8_t key[16]);
// The security error a Pairing Failed reason reports.
bt_security_err error_of(uint8_t reason);
// The Pairing Failed reason a refusal with `err` sends.
uint8_t reason_of(bt_security_err err);

// One end's side of a pairing.
struct pairing {
    bool central;
    uint8_t own_auth;
    uint8_t expect;   // the PDU code awaited next (0: the keys are made)
    uint8_t peer_auth;
    uint8_t own_pk[64];
    uint8_t peer_pk[64];
    uint8_t key[16];
};

enum class step_result { more, keyed, refused };

// Starts a pairing: a random public value, and for the central the
// Pairing Request to send (into `out`).
void begin(pairing& p, bool central, uint8_t io_cap, uint8_t own_auth, std::vector<std::vector<uint8_t>>& out);
// Takes the next PDU of a pairing and adds what to send back to `out`:
// keyed when both ends have made the key (the central then encrypts),
// refused when the other end offers no Secure Connections (the caller
// sends Pairing Failed), more otherwise. A PDU out of order is ignored.
step_result step(pairing& p, const std::vector<uint8_t>& pdu, uint8_t io_cap, std::vector<std::vector<uint8_t>>& out);

}  // namespace tn_smp
