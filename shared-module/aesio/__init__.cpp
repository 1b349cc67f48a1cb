/*
 * The AES block modes over a buffer in place. CBC keeps its chaining value
 * between calls, so a message may arrive in pieces; CTR keeps its counter
 * but starts every call on a fresh keystream block.
 */
#include "shared-module/aesio/__init__.h"

#include <cstring>

namespace {

// len may be less than a block: the tail of a CTR message uses just part of the keystream.
void xor_block(uint8_t* dest, const uint8_t* src, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        dest[i] ^= src[i];
    }
}

// The counter block as a 128-bit big-endian number, plus one.
void increment_counter(uint8_t* counter) {
    // Starts at the last byte and carries on to the left only while a byte wraps to 0: an ending
    // of 00 ff becomes 01 00. A counter of all ff bytes wraps to all zeros.
    for (size_t i = AES_BLOCKLEN; i-- > 0;) {
        if (++counter[i] != 0) {
            return;
        }
    }
}

void ctr_xcrypt(AES_ctx* ctx, uint8_t* buf, size_t len) {
    for (size_t done = 0; done < len; done += AES_BLOCKLEN) {
        uint8_t stream[AES_BLOCKLEN];
        memcpy(stream, ctx->Iv, AES_BLOCKLEN);
        AES_encrypt_block(ctx, stream);
        increment_counter(ctx->Iv);
        // For 20 bytes the second pass uses 4 bytes of its keystream block and drops the other 12.
        // The counter has moved on by 2, so the next call does not take up the dropped bytes.
        xor_block(buf + done, stream, len - done < AES_BLOCKLEN ? len - done : AES_BLOCKLEN);
    }
}

}  // namespace

void common_hal_aesio_aes_construct(aesio_aes_obj_t* self, const uint8_t* key, size_t key_len, const uint8_t* iv,
                                    aesio_mode_t mode, qx_int_t counter) {
    self->mode = mode;
    self->counter = counter;
    common_hal_aesio_aes_rekey(self, key, key_len, iv);
}

// Replaces the chaining block or counter along with the key, so a CBC or CTR stream starts over;
// the mode stays as it was.
void common_hal_aesio_aes_rekey(aesio_aes_obj_t* self, const uint8_t* key, size_t key_len, const uint8_t* iv) {
    AES_init_ctx_iv(&self->ctx, key, key_len, iv);
}

void common_hal_aesio_aes_set_mode(aesio_aes_obj_t* self, aesio_mode_t mode) {
    // Iv is left alone, so a switch between CBC and CTR goes on from the block the last call left
    // there.
    self->mode = mode;
}

void common_hal_aesio_aes_encrypt(aesio_aes_obj_t* self, uint8_t* buf, size_t len) {
    AES_ctx* ctx = &self->ctx;
    switch (self->mode) {
        case AES_MODE_ECB:
            AES_encrypt_block(ctx, buf);
            break;
        case AES_MODE_CBC:
            // Steps by whole blocks, so len must be a multiple of 16; a shorter tail would be
            // processed past its end.
            for (size_t i = 0; i < len; i += AES_BLOCKLEN) {
                xor_block(buf + i, ctx->Iv, AES_BLOCKLEN);
                AES_encrypt_block(ctx, buf + i);
                memcpy(ctx->Iv, buf + i, AES_BLOCKLEN);
            }
            break;
        case AES_MODE_CTR:
            ctr_xcrypt(ctx, buf, len);
            break;
    }
}

void common_hal_aesio_aes_decrypt(aesio_aes_obj_t* self, uint8_t* buf, size_t len) {
    AES_ctx* ctx = &self->ctx;
    switch (self->mode) {
        case AES_MODE_ECB:
            AES_decrypt_block(ctx, buf);
            break;
        case AES_MODE_CBC:
            for (size_t i = 0; i < len; i += AES_BLOCKLEN) {
                uint8_t saved[AES_BLOCKLEN];
                // Decryption overwrites the ciphertext block, which is the chaining value for the
                // next block, so it is copied first.
                memcpy(saved, buf + i, AES_BLOCKLEN);
                AES_decrypt_block(ctx, buf + i);
                xor_block(buf + i, ctx->Iv, AES_BLOCKLEN);
                memcpy(ctx->Iv, saved, AES_BLOCKLEN);
            }
            break;
        case AES_MODE_CTR:
            // XOR with the same keystream undoes itself, so CTR uses the encrypting direction here
            // too.
            ctr_xcrypt(ctx, buf, len);
            break;
    }
}
