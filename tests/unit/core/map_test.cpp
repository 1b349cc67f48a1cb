// Maps and sets: the three personalities, growth, removal markers and the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "py/map.h"
#include "py/objstr.h"

namespace {

// Exercises map and set look-ups, where one call finds, adds, removes or toggles a key according
// to its mode, and checks both what it hands back and the raw table. The first tests use a few
// small ints whose slots can be worked out by hand. The later ones run the real map beside a
// second, plain implementation of the placement rule, give both the same operations in the same
// order and compare them slot by slot, so a change to the rule has to be made on both sides.
class Map : public ::testing::Test {
protected:
    void SetUp() override { core_start(32 * 1024); }
    void TearDown() override { core_stop(); }
};

qx_obj_t I(int v) {
    return QX_OBJ_NEW_SMALL_INT(v);
}

// The look-up hands back the slot of a new or an existing key, so putting a present key overwrites
// its value.
void put(qx_map_t* m, qx_obj_t k, qx_obj_t v) {
    qx_map_lookup(m, k, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = v;
}

TEST_F(Map, HashedMapGrowsAlongTheSizeTable) {
    qx_map_t m;
    qx_map_init(&m, 0);
    EXPECT_EQ(qx_map_lookup(&m, I(1), QX_MAP_LOOKUP), nullptr);
    std::vector<size_t> allocs;
    for (int k = 0; k < 12; ++k) {
        put(&m, I(k), I(k * 10));
        allocs.push_back(m.alloc);
    }
    // A full table grows when a further key arrives, not when its last slot is taken: keys 0 and 1
    // fill 2 slots, and key 2 moves the map to 4.
    EXPECT_EQ(allocs, (std::vector<size_t>{2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12}));
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(qx_map_lookup(&m, I(k), QX_MAP_LOOKUP)->value, I(k * 10));
    }
    EXPECT_EQ(m.used, 12u);
}

TEST_F(Map, SizeSequenceContinuesPastTheTable) {
    EXPECT_EQ(get_hash_alloc_greater_or_equal_to(0), 0u);
    EXPECT_EQ(get_hash_alloc_greater_or_equal_to(13), 17u);
    EXPECT_EQ(get_hash_alloc_greater_or_equal_to(54907), 54907u);
    // Past the table a size is one and a half times the request, made odd: 54908 + 27454 = 82362,
    // which becomes 82363.
    EXPECT_EQ(get_hash_alloc_greater_or_equal_to(54908), (54908u + 27454u) | 1u);
}

TEST_F(Map, NonQstrKeyClearsTheFlagAndQstrKeysCompareByWord) {
    qx_map_t m;
    qx_map_init(&m, 0);
    put(&m, QX_OBJ_NEW_QSTR(QX_QSTR_len), I(1));
    EXPECT_TRUE(m.all_keys_are_qstrs);
    EXPECT_EQ(qx_map_lookup(&m, I(5), QX_MAP_LOOKUP), nullptr);
    put(&m, I(5), I(2));
    EXPECT_FALSE(m.all_keys_are_qstrs);
    EXPECT_EQ(qx_map_lookup(&m, QX_OBJ_NEW_QSTR(QX_QSTR_len), QX_MAP_LOOKUP)->value, I(1));
    EXPECT_EQ(qx_map_lookup(&m, I(5), QX_MAP_LOOKUP)->value, I(2));
}

TEST_F(Map, OrderedRemovalKeepsOrderAndHandsBackTheValue) {
    qx_map_t m;
    qx_map_init(&m, 0);
    m.is_ordered = 1;
    for (int k : {5, 3, 9, 1, 7}) {
        put(&m, I(k), I(k + 100));
    }
    qx_map_elem_t* gone = qx_map_lookup(&m, I(9), QX_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->value, I(109));
    EXPECT_EQ(gone->key, QX_OBJ_NULL);
    std::vector<qx_obj_t> keys;
    // The slot handed back has a null key while the first 4 slots all hold live keys, so it isn't
    // one of them: the entries behind the gap have moved up.
    for (size_t i = 0; i < m.used; ++i) {
        keys.push_back(m.table[i].key);
    }
    EXPECT_EQ(keys, (std::vector<qx_obj_t>{I(5), I(3), I(1), I(7)}));
    EXPECT_EQ(qx_map_lookup(&m, I(9), QX_MAP_LOOKUP), nullptr);
}

TEST_F(Map, RemovalLeavesAMarkerOnlyBeforeAnOccupiedSlotAndAddReusesIt) {
    qx_map_t m;
    qx_map_init(&m, 0);
    // Small ints hash to themselves: in 6 slots, 1, 7 and 13 collide.
    for (int k : {1, 7, 13, 2, 4}) {
        put(&m, I(k), I(k));
    }
    // Growing re-adds keys in slot order, so the 6 slots now hold, from slot 0: empty, 1, 2, 13,
    // 7, 4. The checks below depend on this layout; other keys or another insertion order need it
    // worked out again.
    ASSERT_EQ(m.alloc, 6u);
    // Slot 2, behind key 1, is occupied, so slot 1 becomes a marker. An empty slot there would end
    // the search for 13, which starts at slot 1, before it reached slot 3.
    qx_map_elem_t* removed = qx_map_lookup(&m, I(1), QX_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(removed->key, QX_OBJ_SENTINEL);
    EXPECT_EQ(qx_map_lookup(&m, I(13), QX_MAP_LOOKUP)->value, I(13)) << "the probe chain stays intact";
    // 19 % 6 = 1, so the search starts on the marker, goes on to the empty slot 0 without finding
    // 19, and then takes the marker. The count is 5 - 1 + 1 = 5.
    qx_map_elem_t* reused = qx_map_lookup(&m, I(19), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(reused, removed);
    EXPECT_EQ(m.used, 5u);
    // A key with an empty slot behind it leaves its slot empty.
    qx_map_elem_t* last = qx_map_lookup(&m, I(4), QX_MAP_LOOKUP);
    // Key 4 sits in slot 5, and (5 + 1) % 6 = 0 is the empty slot, so the neighbour check has to
    // wrap.
    ASSERT_EQ(m.table[(last - m.table + 1) % m.alloc].key, QX_OBJ_NULL);
    EXPECT_EQ(qx_map_lookup(&m, I(4), QX_MAP_LOOKUP_REMOVE_IF_FOUND)->key, QX_OBJ_NULL);
}

TEST_F(Map, TheLookupCacheNeverAnswersForAnotherKey) {
    qx_map_t a;
    qx_map_t b;
    qx_map_init(&a, 0);
    qx_map_init(&b, 0);
    for (int k = 0; k < 40; ++k) {
        put(&a, I(k), I(k));
        put(&b, I(k + 1000), I(k));
    }
    // Keys whose cache entries collide ((word >> 2) & 127) and live in different maps.
    for (int k = 0; k < 40; ++k) {
        // No key is in both maps, so a position remembered for one map and used for the other
        // shows up as a wrong key or a false hit.
        ASSERT_EQ(qx_map_lookup(&a, I(k), QX_MAP_LOOKUP)->key, I(k));
        ASSERT_EQ(qx_map_lookup(&b, I(k), QX_MAP_LOOKUP), nullptr);
        ASSERT_EQ(qx_map_lookup(&b, I(k + 1000), QX_MAP_LOOKUP)->key, I(k + 1000));
        ASSERT_EQ(qx_map_lookup(&a, I(k + 1000), QX_MAP_LOOKUP), nullptr);
    }
}

const qx_rom_map_elem_t fixed_table[] = {
    {QX_ROM_QSTR(QX_QSTR_len), QX_ROM_INT(1)},
    {QX_ROM_QSTR(QX_QSTR_zip), QX_ROM_INT(2)},
};

TEST_F(Map, FixedTablesAllowOnlyPlainLookUp) {
    qx_map_t m = qx_const_map(fixed_table);
    EXPECT_EQ(qx_map_lookup(&m, QX_OBJ_NEW_QSTR(QX_QSTR_zip), QX_MAP_LOOKUP)->value, I(2));
    EXPECT_EQ(qx_map_lookup(&m, QX_OBJ_NEW_QSTR(QX_QSTR_abs), QX_MAP_LOOKUP), nullptr);
    EXPECT_EQ(qx_map_lookup(&m, I(3), QX_MAP_LOOKUP), nullptr);
    // EXPECT_DEATH runs the call in a child process, so this process goes on. The add uses an
    // absent key and the removal a present one, the cases where the table would have to change.
    EXPECT_DEATH(qx_map_lookup(&m, QX_OBJ_NEW_QSTR(QX_QSTR_abs), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND), "");
    EXPECT_DEATH(qx_map_lookup(&m, QX_OBJ_NEW_QSTR(QX_QSTR_len), QX_MAP_LOOKUP_REMOVE_IF_FOUND), "");
}

TEST_F(Map, SetAddRemoveAndToggle) {
    qx_set_t s;
    qx_set_init(&s, 0);
    EXPECT_EQ(qx_set_lookup(&s, I(1), QX_MAP_LOOKUP), QX_OBJ_NULL);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(qx_set_lookup(&s, I(k), QX_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(k));
    }
    EXPECT_EQ(s.used, 10u);
    EXPECT_EQ(qx_set_lookup(&s, I(3), QX_MAP_LOOKUP_REMOVE_IF_FOUND), I(3));
    EXPECT_EQ(qx_set_lookup(&s, I(3), QX_MAP_LOOKUP), QX_OBJ_NULL);
    const auto toggle = QX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND;
    // 3 was removed above and comes back, while 4 is present and goes: 9 + 1 - 1 leaves the 9 keys
    // counted below.
    qx_set_lookup(&s, I(3), toggle);
    qx_set_lookup(&s, I(4), toggle);
    EXPECT_NE(qx_set_lookup(&s, I(3), QX_MAP_LOOKUP), QX_OBJ_NULL);
    EXPECT_EQ(qx_set_lookup(&s, I(4), QX_MAP_LOOKUP), QX_OBJ_NULL);
    size_t n = 0;
    while (qx_set_remove_first(&s) != QX_OBJ_NULL) {
        ++n;
    }
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(s.used, 0u);
}

// Where every key of a big map of str and small-int keys sits, and what
// value it holds, against the placement rule worked by hand: home slot at
// the 8-bit hash (a small int's own value), the first deleted or empty slot
// on the path takes a new key, removal leaves a marker before an occupied
// slot, a full table grows and re-adds its keys in slot order. A small int
// is written "#value".
class StrPlacement : public ::testing::Test {
protected:
    void SetUp() override { core_start(64 * 1024); }
    void TearDown() override { core_stop(); }

    static constexpr const char* EMPTY = "";
    static constexpr const char* DELETED = "\x01";
    struct Slot {
        std::string key;
        qx_obj_t value;
    };
    std::vector<Slot> slots;

    static bool is_int(const std::string& k) { return !k.empty() && k[0] == '#'; }
    static size_t home(const std::string& k, size_t alloc) {
        if (is_int(k)) {
            // The cast turns a negative value into a large unsigned word before the remainder is
            // taken: -1 in 10 slots lands in slot 5, where a signed remainder would give -1.
            return static_cast<uintptr_t>(std::stoi(k.substr(1))) % alloc;
        }
        return qstr_compute_hash(reinterpret_cast<const uint8_t*>(k.data()), k.size()) % alloc;
    }
    void model_regrow() {
        // The copy is needed because model_add writes into the table being refilled. The new table
        // has at least one slot more than the old, so re-adding can't trigger another growth;
        // markers are dropped.
        std::vector<Slot> old = slots;
        slots.assign(get_hash_alloc_greater_or_equal_to(old.size() + 1), Slot{EMPTY, QX_OBJ_NULL});
        for (const Slot& s : old) {
            if (s.key != EMPTY && s.key != DELETED) {
                model_add(s.key, s.value);
            }
        }
    }
    void model_add(const std::string& k, qx_obj_t value) {
        if (slots.empty()) {
            model_regrow();
        }
        size_t n = slots.size();
        size_t start = home(k, n);
        // This pass walks over markers and stops only at an empty slot or after a full round,
        // since the key may sit behind a marker. Taking the marker at once would store the key
        // twice.
        for (size_t i = 0; i < n && slots[(start + i) % n].key != EMPTY; ++i) {
            if (slots[(start + i) % n].key == k) {
                slots[(start + i) % n].value = value;
                return;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            Slot& s = slots[(start + i) % n];
            if (s.key == EMPTY || s.key == DELETED) {
                s = {k, value};
                return;
            }
        }
        // Neither an empty slot nor a marker is left. The add starts over with new home slots, and
        // the larger table has room, which ends the recursion.
        model_regrow();
        model_add(k, value);
    }
    void model_remove(const std::string& k) {
        for (size_t pos = 0; pos < slots.size(); ++pos) {
            if (slots[pos].key == k) {
                // Only an empty next slot lets this one become empty. A marker next door still
                // leaves a marker here, and earlier markers stay as they are.
                slots[pos].key = slots[(pos + 1) % slots.size()].key == EMPTY ? EMPTY : DELETED;
            }
        }
    }
    static std::string text_of(qx_obj_t k) {
        if (k == QX_OBJ_NULL) {
            return EMPTY;
        }
        if (k == QX_OBJ_SENTINEL) {
            return DELETED;
        }
        if (qx_obj_is_small_int(k)) {
            return "#" + std::to_string(QX_OBJ_SMALL_INT_VALUE(k));
        }
        size_t len;
        const char* data = qx_obj_str_get_data(k, &len);
        return std::string(data, len);
    }
    void expect_same_slots(const qx_map_t& m) {
        // A failed ASSERT leaves only this function, so a caller that should stop has to ask
        // HasFailure. The size check comes first because pos indexes both tables.
        ASSERT_EQ(m.alloc, slots.size());
        for (size_t pos = 0; pos < m.alloc; ++pos) {
            std::string k = text_of(m.table[pos].key);
            ASSERT_EQ(k, slots[pos].key) << "slot " << pos;
            if (k != EMPTY && k != DELETED) {
                ASSERT_EQ(m.table[pos].value, slots[pos].value) << "slot " << pos;
            }
        }
    }
};

qx_obj_t S(const std::string& text) {
    return qx_obj_new_str(text.data(), text.size());
}

TEST_F(StrPlacement, KeysSitWhereThePlacementRulePutsThem) {
    qx_map_t m;
    qx_map_init(&m, 0);
    auto add = [&](const std::string& k, qx_obj_t key) {
        put(&m, key, I(1));
        model_add(k, I(1));
    };
    auto remove = [&](const std::string& k) {
        ASSERT_NE(qx_map_lookup(&m, S(k), QX_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
        model_remove(k);
    };
    add("len", QX_OBJ_NEW_QSTR(QX_QSTR_len));
    for (int i = 0; i < 400; ++i) {
        add("key" + std::to_string(i), S("key" + std::to_string(i)));
    }
    expect_same_slots(m);
    for (int i = 0; i < 400; i += 3) {
        remove("key" + std::to_string(i));
    }
    remove("len");
    expect_same_slots(m);
    add("append", QX_OBJ_NEW_QSTR(QX_QSTR_append));
    for (int i = 0; i < 400; i += 6) {
        add("key" + std::to_string(i), S("key" + std::to_string(i)));
    }
    for (int i = 400; i < 520; ++i) {
        add("key" + std::to_string(i), S("key" + std::to_string(i)));
    }
    expect_same_slots(m);
    for (int i = 0; i < 520; ++i) {
        // Key 3 was removed and stays away, 6 was removed and added again, and 405 is a multiple
        // of 3 that came in after the removals.
        bool present = i % 3 != 0 || i % 6 == 0 || i >= 400;
        qx_map_elem_t* slot = qx_map_lookup(&m, S("key" + std::to_string(i)), QX_MAP_LOOKUP);
        ASSERT_EQ(slot != nullptr, present) << i;
    }
    EXPECT_NE(qx_map_lookup(&m, S("append"), QX_MAP_LOOKUP), nullptr);
    EXPECT_EQ(qx_map_lookup(&m, QX_OBJ_NEW_QSTR(QX_QSTR_len), QX_MAP_LOOKUP), nullptr);
}

// Growth through every size from empty to past a thousand slots, with
// removals between: str keys piled up from slot 0, small ints whose paths
// run off the table's end and wrap, and negative ones; every slot's key and
// value checked at each size and every few steps between.
TEST_F(StrPlacement, GrowthKeepsEveryKeyAndValueWhereTheRulePutsThem) {
    qx_map_t m;
    qx_map_init(&m, 0);
    uint32_t rng = 20261228;
    auto next = [&] {
        // The seed is fixed, so a run repeats the same steps. The product wraps at 32 bits, and
        // the result comes from bits 8 to 23 because the lowest bits of such a generator have
        // short periods.
        rng = rng * 1103515245 + 12345;
        return (rng >> 8) & 0xffff;
    };
    size_t last_alloc = 0;
    for (int step = 1; step < 4000 && !HasFailure(); ++step) {
        std::string k;
        qx_obj_t key;
        uint32_t r = next();
        if (r % 3 == 0) {
            // 2400 is a multiple of 3, so the remainder is too, and v runs from -200 in steps of 3
            // up to 2197. For r = 3000 the key is 600 - 200 = 400.
            int v = static_cast<int>(r % 2400) - 200;
            k = "#" + std::to_string(v);
            key = I(v);
        } else {
            k = "w" + std::to_string(r % 2500);
            key = S(k);
        }
        if (next() % 5 == 0) {
            if (qx_map_lookup(&m, key, QX_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
                model_remove(k);
            }
        } else {
            // Each step writes a different value, so one left behind or moved to the wrong slot
            // can't pass for the right one.
            put(&m, key, I(step));
            model_add(k, I(step));
        }
        if (m.alloc != last_alloc || step % 16 == 0) {
            last_alloc = m.alloc;
            expect_same_slots(m);
        }
    }
    EXPECT_GT(m.alloc, 1000u);
    expect_same_slots(m);
}

}  // namespace
