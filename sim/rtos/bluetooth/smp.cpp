// The security manager's PDU layouts and the shared pairing model.
#include "sim/rtos/bluetooth/smp.h"

#include <cstdlib>
#include <cstring>

namespace tn_smp {

// Models Secure Connections pairing as a fixed exchange that either end can run. begin prepares a
// pairing, and step then takes each received PDU, accepts only the code in `p.expect`, leaves
// replies in `out` for the caller to send and moves `p.expect` on. An `expect` of 0 means that the
// pairing takes nothing more. The confirm, random and check values are slices of the sender's
// public key bytes, and derive_key mixes the two public keys into one key that both ends reach.
std::vector<uint8_t> pairing_pdu(uint8_t code, uint8_t io_cap, uint8_t auth) {
    // IO capability, no OOB data, AuthReq, 16-byte keys, identity keys both ways.
    return {code, io_cap, 0x00, auth, 16, 0x02, 0x02};
}

std::vector<uint8_t> value_pdu(uint8_t code, const uint8_t* value, size_t len) {
    std::vector<uint8_t> pdu(len + 1);
    pdu[0] = code;
    memcpy(pdu.data() + 1, value, len);
    return pdu;
}

std::vector<uint8_t> failed_pdu(uint8_t reason) {
    return {pairing_failed, reason};
}

// Lengths include the code byte, so a public key is 1 + 64. The 0 for an unknown code equals the
// size of no PDU that has a code.
size_t pdu_length(uint8_t code) {
    switch (code) {
    case pairing_request:
    case pairing_response:
        return 7;
    case pairing_confirm:
    case pairing_random:
    case dhkey_check:
        return 17;
    case pairing_failed:
    case security_request:
        return 2;
    case public_key:
        return 65;
    default:
        return 0;
    }
}

void derive_key(const uint8_t central_pk[64], const uint8_t peripheral_pk[64], uint8_t key[16]) {
    for (int i = 0; i < 16; i++) {
        // The two keys are not interchangeable: the central's gives bytes 0-15 and 32-47, the
        // peripheral's 16-31, so both ends must pass them in the same order. The last term is cut
        // to a byte: for i = 5 it is 5 * 59 = 295, which leaves 39.
        key[i] = static_cast<uint8_t>(central_pk[i] ^ peripheral_pk[i + 16] ^ central_pk[i + 32] ^ (i * 0x3b));
    }
}

// Several reasons share one error, so reason_of cannot give each of them back. An authentication
// failure, for one, goes out as authentication requirements.
bt_security_err error_of(uint8_t reason) {
    switch (reason) {
    case 0x01:  // passkey entry failed
    case 0x04:  // confirm value failed
    case 0x06:  // encryption key size
    case 0x0b:  // DHKey check failed
    case 0x0c:  // numeric comparison failed
        return BT_SECURITY_ERR_AUTH_FAIL;
    case 0x02:
        return BT_SECURITY_ERR_OOB_NOT_AVAILABLE;
    case 0x03:
        return BT_SECURITY_ERR_AUTH_REQUIREMENT;
    case 0x05:
        return BT_SECURITY_ERR_PAIR_NOT_SUPPORTED;
    case 0x07:  // command not supported
    case 0x0a:  // invalid parameters
        return BT_SECURITY_ERR_INVALID_PARAM;
    case 0x09:  // repeated attempts
    case 0x0e:  // cross-transport key derivation not allowed
        return BT_SECURITY_ERR_PAIR_NOT_ALLOWED;
    case 0x0f:
        return BT_SECURITY_ERR_KEY_REJECTED;
    default:
        return BT_SECURITY_ERR_UNSPECIFIED;
    }
}

uint8_t reason_of(bt_security_err err) {
    switch (err) {
    case BT_SECURITY_ERR_AUTH_FAIL:
    case BT_SECURITY_ERR_AUTH_REQUIREMENT:
        return err_auth_requirements;
    case BT_SECURITY_ERR_OOB_NOT_AVAILABLE:
        return 0x02;
    case BT_SECURITY_ERR_PAIR_NOT_SUPPORTED:
        return 0x05;
    case BT_SECURITY_ERR_INVALID_PARAM:
        return 0x0a;
    default:
        return err_unspecified;
    }
}

void begin(pairing& p, bool central, uint8_t io_cap, uint8_t own_auth, std::vector<std::vector<uint8_t>>& out) {
    p = pairing{};
    p.central = central;
    p.own_auth = own_auth;
    // What this end sends later is cut from these 64 bytes: confirm from 8, random from 24 and
    // DHKey check from 40, each 16 long.
    for (uint8_t& b : p.own_pk) {
        b = static_cast<uint8_t>(rand());
    }
    p.expect = central ? pairing_response : pairing_request;
    if (central) {
        out.push_back(pairing_pdu(pairing_request, io_cap, own_auth));
    }
}

namespace {

// The central's next move after a PDU; `p.expect` matched.
void central_step(pairing& p, uint8_t code, std::vector<std::vector<uint8_t>>& out) {
    switch (code) {
    case pairing_response:
        out.push_back(value_pdu(public_key, p.own_pk, 64));
        p.expect = public_key;
        return;
    case public_key:
        // Nothing is sent here, because the peripheral's confirm follows its public key unasked.
        p.expect = pairing_confirm;
        return;
    case pairing_confirm:
        out.push_back(value_pdu(pairing_random, p.own_pk + 24, 16));
        p.expect = pairing_random;
        return;
    case pairing_random:
        out.push_back(value_pdu(dhkey_check, p.own_pk + 40, 16));
        p.expect = dhkey_check;
        return;
    // Only the peripheral's DHKey check is left, as step lets through nothing but the expected
    // code.
    default:
        p.expect = 0;
        return;
    }
}

void peripheral_step(pairing& p, uint8_t code, uint8_t io_cap, std::vector<std::vector<uint8_t>>& out) {
    switch (code) {
    case pairing_request:
        out.push_back(pairing_pdu(pairing_response, io_cap, p.own_auth));
        p.expect = public_key;
        return;
    case public_key:
        out.push_back(value_pdu(public_key, p.own_pk, 64));
        // Two PDUs answer one: the central sends nothing between the public key and the confirm.
        out.push_back(value_pdu(pairing_confirm, p.own_pk + 8, 16));
        p.expect = pairing_random;
        return;
    case pairing_random:
        out.push_back(value_pdu(pairing_random, p.own_pk + 24, 16));
        p.expect = dhkey_check;
        return;
    default:
        // This reply goes out together with the `keyed` result; the central makes its key only
        // once it arrives.
        out.push_back(value_pdu(dhkey_check, p.own_pk + 40, 16));
        p.expect = 0;
        return;
    }
}

}  // namespace

step_result step(pairing& p, const std::vector<uint8_t>& pdu, uint8_t io_cap, std::vector<std::vector<uint8_t>>& out) {
    // A malformed, repeated or out-of-turn PDU changes nothing and gets no reply, so the pairing
    // goes on waiting for the expected one.
    if (pdu.empty() || pdu.size() != pdu_length(pdu[0]) || p.expect == 0 || pdu[0] != p.expect) {
        return step_result::more;
    }
    if (pdu[0] == pairing_request || pdu[0] == pairing_response) {
        // Byte 3 is AuthReq, after code, IO capability and OOB flag. It is kept because its
        // bonding bit is read when the pairing completes.
        p.peer_auth = pdu[3];
        if ((p.own_auth & auth_sc) && !(p.peer_auth & auth_sc)) {
            // Ends the pairing with `out` untouched; telling the peer is left to the caller.
            p.expect = 0;
            return step_result::refused;
        }
    }
    if (pdu[0] == public_key) {
        memcpy(p.peer_pk, pdu.data() + 1, 64);
    }
    if (p.central) {
        central_step(p, pdu[0], out);
    } else {
        peripheral_step(p, pdu[0], io_cap, out);
    }
    if (p.expect != 0) {
        return step_result::more;
    }
    // The central's key goes first at both ends: a central passes its own, a peripheral the one it
    // received.
    derive_key(p.central ? p.own_pk : p.peer_pk, p.central ? p.peer_pk : p.own_pk, p.key);
    return step_result::keyed;
}

}  // namespace tn_smp
