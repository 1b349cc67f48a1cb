/*
 * Advertising payloads from programs, split into AD records. A length byte
 * of 0 is padding and skipped; every other item must lie wholly inside the
 * payload, so nothing past it is ever read.
 */
#include "shared-module/_bleio/advertising_data.h"

#include <cstring>

int bleio_ad_parse(const uint8_t* payload, size_t len, bleio_ad_item_t items[BLEIO_AD_MAX_ITEMS],
                   uint8_t storage[BLEIO_AD_MAX_BYTES]) {
    size_t count = 0;
    size_t stored = 0;
    size_t i = 0;
    while (i < len) {
        size_t item_len = payload[i];
        if (item_len == 0) {
            i++;
            continue;
        }
        size_t data_len = item_len - 1;
        if (item_len > len - i - 1 || count == BLEIO_AD_MAX_ITEMS || data_len > BLEIO_AD_MAX_BYTES - stored) {
            return -1;
        }
        memcpy(&storage[stored], &payload[i + 2], data_len);
        items[count] = {payload[i + 1], static_cast<uint8_t>(data_len), &storage[stored]};
        stored += data_len;
        count++;
        i += 1 + item_len;
    }
    return static_cast<int>(count);
}
