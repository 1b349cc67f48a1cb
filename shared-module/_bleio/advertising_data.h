// Advertising payloads as AD records: the form the host takes them in.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t BLEIO_AD_MAX_ITEMS = 16;
constexpr size_t BLEIO_AD_MAX_BYTES = 31;

struct bleio_ad_item_t {
    uint8_t type;
    uint8_t data_len;
    const uint8_t* data;  // inside the caller's storage
};

// Splits a payload of length-prefixed items into records whose data is
// copied into storage (BLEIO_AD_MAX_BYTES). Returns the record count, or -1
// when an item runs past the payload or the records do not fit.
int bleio_ad_parse(const uint8_t* payload, size_t len, bleio_ad_item_t items[BLEIO_AD_MAX_ITEMS],
                   uint8_t storage[BLEIO_AD_MAX_BYTES]);
