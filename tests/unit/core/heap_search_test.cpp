// The heap's run search against the plain first-fit rule. A model walks the
// allocation tables entry by entry from the search start area and each area's
// hint, counting free entries afresh in each area, and keeps its own copy of
// the hints by the rules the heap follows; the heap must hand out exactly the
// block the model finds and end every step with the model's hints. Random
// allocations and frees over three areas keep the heap close to full, so the
// runs start and end at every position, cross table bytes and words, and meet
// the ends of the areas. Weak blocks are checked the same way against a
// walk down from each area's top.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core_fixture.h"
#include "supervisor/port.h"

namespace {

typedef qx_state_mem_area_t area_t;

bool entry_free(const area_t* a, size_t b) {
    return ((a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3) == 0;
}

std::vector<area_t*> areas() {
    std::vector<area_t*> list;
    for (area_t* a = &QX_STATE_MEM(area); a != nullptr; a = a->next) {
        list.push_back(a);
    }
    return list;
}

struct Model {
    std::vector<area_t*> list = areas();
    std::vector<size_t> hint = std::vector<size_t>(list.size(), 0);
    size_t start_area = 0;

    size_t index_of(const area_t* a) const {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == a) {
                return i;
            }
        }
        ADD_FAILURE() << "pointer outside every area";
        return 0;
    }

    // The block a request for n blocks gets, or null (the heap would then
    // collect, which the test avoids: the hints stay as they were).
    uint8_t* alloc(size_t n) {
        std::vector<size_t> saved = hint;
        for (size_t ai = start_area; ai < list.size(); ++ai) {
            const area_t* a = list[ai];
            size_t count = 0;
            for (size_t b = hint[ai] * 4; b < a->gc_alloc_table_byte_len * 4; ++b) {
                count = entry_free(a, b) ? count + 1 : 0;
                if (count == n) {
                    if (n == 1) {
                        start_area = ai;
                        hint[ai] = (b + 1) / 4;
                    }
                    return a->gc_pool_start + (b + 1 - n) * GC_BLOCK_BYTES;
                }
            }
            if (n == 1) {
                hint[ai] = (a->gc_alloc_table_byte_len + 1) / 4;
            }
        }
        hint = saved;
        return nullptr;
    }

    // Where a weak block of n blocks goes: the highest run of n free entries,
    // met walking each area down from its top, the areas in order.
    static uint8_t* weak_alloc(size_t n) {
        for (const area_t* a : areas()) {
            size_t count = 0;
            for (size_t b = a->gc_alloc_table_byte_len * 4; b-- > 0;) {
                count = entry_free(a, b) ? count + 1 : 0;
                if (count == n) {
                    return a->gc_pool_start + b * GC_BLOCK_BYTES;
                }
            }
        }
        return nullptr;
    }

    void freed(const uint8_t* p) {
        size_t ai = index_of(gc_get_ptr_area(p));
        if (ai != start_area) {
            start_area = 0;
        }
        size_t b = static_cast<size_t>(p - list[ai]->gc_pool_start) / GC_BLOCK_BYTES;
        hint[ai] = std::min(hint[ai], b / 4);
    }

    void expect_hints_match() const {
        EXPECT_EQ(QX_STATE_MEM(gc_last_free_area), list[start_area]);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i]->gc_last_free_atb_index, hint[i]) << "area " << i;
        }
    }
};

// Random allocations and frees over a heap of three areas kept close to
// full, each checked against the model, with `probe` run between steps.
template <class Probe>
void churn(Model& model, std::mt19937& rng, int steps, Probe&& probe) {
    // Mostly small requests, as objects are, with long digit and text buffers among them.
    std::discrete_distribution<size_t> pick_size({0, 40, 16, 8, 6, 5, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1});
    std::vector<uint8_t*> live;
    auto free_one = [&] {
        size_t i = rng() % live.size();
        gc_free(live[i]);
        model.freed(live[i]);
        live[i] = live.back();
        live.pop_back();
    };
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
        if (!live.empty() && rng() % 100 < 40) {
            free_one();
        } else {
            size_t n = rng() % 16 == 0 ? 17 + rng() % 60 : pick_size(rng);
            uint8_t* want = model.alloc(n);
            if (want == nullptr) {
                // A failed search would collect: make room instead.
                for (int k = 0; k < 4 && !live.empty(); ++k) {
                    free_one();
                }
            } else {
                auto* got = static_cast<uint8_t*>(gc_alloc(n * GC_BLOCK_BYTES, 0));
                ASSERT_EQ(got, want) << "step " << step << ", " << n << " blocks";
                live.push_back(got);
            }
        }
        model.expect_hints_match();
        probe(step);
    }
    EXPECT_EQ(stub_collections, 0u);
}

class HeapSearch : public ::testing::Test {
protected:
    void SetUp() override {
        core_start(12 * 1024);
        // Two added areas of odd table lengths, so no area ends on a table word.
        for (size_t bytes : {2000u, 3500u}) {
            auto* mem = static_cast<uint8_t*>(port_malloc(bytes, false));
            gc_add(mem, mem + bytes);
        }
    }
    void TearDown() override { core_stop(); }
};

TEST_F(HeapSearch, PicksTheFirstFitOverRandomFragmentation) {
    Model model;
    ASSERT_EQ(model.list.size(), 3u);
    std::mt19937 rng(20240611);
    churn(model, rng, 30000, [](int) {});
}

// A weak block takes the highest run that fits, whatever its size against
// the table's bytes and words, and moves no hint of the ordinary search.
TEST_F(HeapSearch, WeakBlocksTakeTheHighestFit) {
    Model model;
    std::mt19937 rng(20261228);
    churn(model, rng, 20000, [&](int step) {
        if (step % 4 != 0) {
            return;
        }
        uint8_t* owner = model.alloc(1);
        if (owner == nullptr) {
            return;
        }
        ASSERT_EQ(gc_alloc(GC_BLOCK_BYTES, 0), owner) << "step " << step;
        size_t n = 1 + rng() % (rng() % 8 == 0 ? 200 : 40);
        uint8_t* want = Model::weak_alloc(n);
        auto* got = static_cast<uint8_t*>(gc_weak_alloc(owner, n * GC_BLOCK_BYTES));
        ASSERT_EQ(got, want) << "step " << step << ", " << n << " blocks";
        model.expect_hints_match();
        gc_free(owner);  // its weak block goes first
        if (got != nullptr) {
            model.freed(got);
        }
        model.freed(owner);
        model.expect_hints_match();
    });
}

}  // namespace
