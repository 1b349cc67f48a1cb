/*
 * AES (FIPS-197). The S-box and its inverse are computed at compile time
 * from their definition (the multiplicative inverse in GF(2^8) followed by
 * the affine map), so the tables carry no hand-copied constants. The state
 * is kept column by column: byte 4c + r is row r of column c.
 */
#include "shared-module/aesio/aes.h"

#include <array>
#include <cstring>

namespace {

constexpr uint8_t xtime(uint8_t x) {
    // Doubling in GF(2^8): the cast drops the bit shifted out of the top and 0x1b folds it back
    // in. 0x40 gives 0x80, and 0x80 gives 0x1b.
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0x00));
}

// Shift-and-add multiplication, with XOR as the addition: a doubles for each bit of b and is added
// where that bit is set. For 0x80 times 3, r becomes 0x80, a becomes 0x1b, and the result is 0x9b.
constexpr uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (; b != 0; b >>= 1, a = xtime(a)) {
        if ((b & 1) != 0) {
            r ^= a;
        }
    }
    return r;
}

constexpr uint8_t rotl8(uint8_t x, int n) {
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::array<uint8_t, 256> make_sbox() {
    std::array<uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        // Zero has no inverse, so the search is skipped and inv stays 0, which the affine map
        // turns into 0x63. For x = 1 the inverse is 1, the rotations XOR to 0x1f, and the entry is
        // 0x7c.
        for (int y = 1; y < 256 && x != 0; ++y) {
            if (gf_mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
                inv = static_cast<uint8_t>(y);
                break;
            }
        }
        box[x] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    }
    return box;
}

// Fills all 256 entries only because box is a permutation; a repeated value in it would leave
// another entry at 0.
constexpr std::array<uint8_t, 256> make_inverse(const std::array<uint8_t, 256>& box) {
    std::array<uint8_t, 256> inv{};
    for (int x = 0; x < 256; ++x) {
        inv[box[x]] = static_cast<uint8_t>(x);
    }
    return inv;
}

constexpr std::array<uint8_t, 256> sbox = make_sbox();
constexpr std::array<uint8_t, 256> rsbox = make_inverse(sbox);
static_assert(sbox[0x00] == 0x63 && sbox[0x53] == 0xed && rsbox[0x63] == 0x00, "S-box as FIPS-197 defines it");

void add_round_key(uint8_t* state, const uint8_t* round_key) {
    for (size_t i = 0; i < AES_BLOCKLEN; ++i) {
        state[i] ^= round_key[i];
    }
}

void sub_bytes(uint8_t* state, const std::array<uint8_t, 256>& box) {
    for (size_t i = 0; i < AES_BLOCKLEN; ++i) {
        state[i] = box[state[i]];
    }
}

// Row r moves left by r columns (right when inverse).
void shift_rows(uint8_t* state, bool inverse) {
    uint8_t t[AES_BLOCKLEN];
    for (size_t c = 0; c < 4; ++c) {
        for (size_t r = 0; r < 4; ++r) {
            // For row 1 of column 0, encryption takes column 1 (byte 5) and the inverse takes
            // column 3 (byte 13). The result is built in t because the source bytes are still
            // needed by other columns.
            size_t from = inverse ? (c + 4 - r) % 4 : (c + r) % 4;
            t[4 * c + r] = state[4 * from + r];
        }
    }
    memcpy(state, t, sizeof(t));
}

// Each column times the fixed polynomial {m0, m1, m2, m3} (circulant).
void mix_columns(uint8_t* state, const uint8_t (&m)[4]) {
    for (size_t c = 0; c < 4; ++c) {
        uint8_t* col = state + 4 * c;
        // The rows are computed from this copy, since col is overwritten as the loop goes. With
        // mix, row 0 becomes 2*a[0] ^ 3*a[1] ^ a[2] ^ a[3].
        uint8_t a[4] = {col[0], col[1], col[2], col[3]};
        for (size_t r = 0; r < 4; ++r) {
            col[r] = static_cast<uint8_t>(gf_mul(a[r], m[0]) ^ gf_mul(a[(r + 1) % 4], m[1]) ^
                                          gf_mul(a[(r + 2) % 4], m[2]) ^ gf_mul(a[(r + 3) % 4], m[3]));
        }
    }
}

constexpr uint8_t mix[4] = {2, 3, 1, 1};
constexpr uint8_t inv_mix[4] = {14, 11, 13, 9};

}  // namespace

void AES_init_ctx_iv(AES_ctx* ctx, const uint8_t* key, size_t key_len, const uint8_t* iv) {
    // Clears the schedule of an earlier key and leaves Iv at zero for the case where iv is null.
    memset(ctx, 0, sizeof(*ctx));
    ctx->KeyLength = static_cast<uint8_t>(key_len);
    ctx->Nk = static_cast<uint8_t>(key_len / 4);
    ctx->Nr = static_cast<uint8_t>(ctx->Nk + 6);
    memcpy(ctx->RoundKey, key, key_len);
    // One block of four words for each round plus the one added before round 1. A 16-byte key
    // gives 10 rounds and 44 words; a 32-byte key gives 14 rounds and 60 words, which fill the 240
    // bytes of RoundKey exactly.
    const size_t words = 4 * (ctx->Nr + 1u);
    uint8_t rcon = 1;
    for (size_t i = ctx->Nk; i < words; ++i) {
        uint8_t t[4];
        memcpy(t, ctx->RoundKey + 4 * (i - 1), 4);
        if (i % ctx->Nk == 0) {
            // t[0] is overwritten on the next line, but its old value is needed for t[3] at the
            // end of the rotation.
            uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(sbox[t[1]] ^ rcon);
            t[1] = sbox[t[2]];
            t[2] = sbox[t[3]];
            t[3] = sbox[first];
            rcon = xtime(rcon);
        } else if (ctx->Nk > 6 && i % ctx->Nk == 4) {
            for (uint8_t& b : t) {
                b = sbox[b];
            }
        }
        for (size_t k = 0; k < 4; ++k) {
            ctx->RoundKey[4 * i + k] = static_cast<uint8_t>(ctx->RoundKey[4 * (i - ctx->Nk) + k] ^ t[k]);
        }
    }
    if (iv != nullptr) {
        memcpy(ctx->Iv, iv, AES_BLOCKLEN);
    }
}

void AES_encrypt_block(const AES_ctx* ctx, uint8_t* block) {
    add_round_key(block, ctx->RoundKey);
    for (unsigned round = 1; round <= ctx->Nr; ++round) {
        sub_bytes(block, sbox);
        shift_rows(block, false);
        // The last round has no column mixing, and AES_decrypt_block matches this by skipping it
        // after round key 0.
        if (round != ctx->Nr) {
            mix_columns(block, mix);
        }
        add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * round);
    }
}

void AES_decrypt_block(const AES_ctx* ctx, uint8_t* block) {
    add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * ctx->Nr);
    // The body sees Nr - 1 down to 0, as round key Nr has been used above. Adding the round key
    // before the inverse mixing lets the encryption schedule serve unchanged.
    for (unsigned round = ctx->Nr; round-- > 0;) {
        shift_rows(block, true);
        sub_bytes(block, rsbox);
        add_round_key(block, ctx->RoundKey + AES_BLOCKLEN * round);
        if (round != 0) {
            mix_columns(block, inv_mix);
        }
    }
}
