// The AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t AES_BLOCKLEN = 16;

struct AES_ctx {
    uint8_t RoundKey[240];
    uint8_t Iv[AES_BLOCKLEN];
    uint8_t KeyLength;
    uint8_t Nr;
    uint8_t Nk;
};

// key_len is 16, 24 or 32; iv is null for an all-zero chaining block.
void AES_init_ctx_iv(AES_ctx* ctx, const uint8_t* key, size_t key_len, const uint8_t* iv);
// One block in place.
void AES_encrypt_block(const AES_ctx* ctx, uint8_t* block);
void AES_decrypt_block(const AES_ctx* ctx, uint8_t* block);
