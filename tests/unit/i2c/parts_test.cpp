// The I2C parts as a controller sees them, through both engines that reach
// them: the TWIM model's transfers (byte level) and a bit-banged controller
// on a simulated open-drain wire (the pin engine). Every case runs on both.
#include <gtest/gtest.h>

#include <optional>

#include "sim/board/chip/twim.h"
#include "sim/board/parts/i2c_parts.h"
#include "sim/board/parts/i2c_bench_bus.h"

namespace {

using bytes = std::vector<uint8_t>;

// Writes `out` (an empty write too when nothing is read), then reads
// `in_len` bytes after a repeated start; nothing when a byte is refused.
class bus {
public:
    virtual ~bus() = default;
    // The part is kept by reference, so the caller must keep it alive as long as transfers run.
    virtual void attach(tn_i2c_part& part) = 0;
    // An empty result and no result differ: a successful write returns empty bytes, a refused byte
    // returns nullopt. Tests that expect success compare with bytes{} or check that there is a
    // value.
    virtual std::optional<bytes> transfer(uint8_t addr, const bytes& out, size_t in_len) = 0;
};

class pin_bus : public bus {
public:
    void attach(tn_i2c_part& part) override { wire.attach(part); }
    std::optional<bytes> transfer(uint8_t addr, const bytes& out, size_t in_len) override {
        std::optional<bytes> got = bytes{};
        // With nothing to write and something to read, the write phase is left out and the part
        // reads from wherever its pointer stands. With neither, the address alone goes out, which
        // probes for a part.
        if (!out.empty() || in_len == 0) {
            wire.start();
            // The address takes the upper seven bits and the lowest one gives the direction: 0x48
            // goes out as 0x90 to write and as 0x91 to read.
            bool ok = wire.write_byte(uint8_t(addr << 1));
            for (size_t i = 0; ok && i < out.size(); i++) {
                ok = wire.write_byte(out[i]);
            }
            if (!ok) {
                // The stop frees the bus after a refusal, so the next transfer starts from an idle
                // wire.
                wire.stop();
                return std::nullopt;
            }
        }
        if (in_len > 0) {
            // After a write there has been no stop, which makes this a repeated start.
            wire.start();
            if (!wire.write_byte(uint8_t(addr << 1 | 1))) {
                wire.stop();
                return std::nullopt;
            }
            for (size_t i = 0; i < in_len; i++) {
                // Acknowledges each byte but the last: for three bytes the arguments are true,
                // true, false. An acknowledged last byte would make the part begin another one,
                // and the stop would then cut into it.
                got->push_back(wire.read_byte(i + 1 < in_len));
            }
        }
        wire.stop();
        return got;
    }
    tn_i2c_bench_bus wire;
};

class twim_bus : public bus {
public:
    void attach(tn_i2c_part& part) override { parts.push_back(&part); }
    std::optional<bytes> transfer(uint8_t addr, const bytes& out, size_t in_len) override {
        // Copied because a message takes a pointer to writable bytes, even for a write.
        bytes o = out;
        bytes in(in_len);
        i2c_msg msgs[2];
        uint8_t n = 0;
        if (!out.empty() || in_len == 0) {
            // The stop is set when no read follows; otherwise the read message begins with a
            // restart, giving the same bus sequence as the pin engine.
            msgs[n++] = {o.data(), uint32_t(o.size()), uint8_t(I2C_MSG_WRITE | (in_len == 0 ? I2C_MSG_STOP : 0))};
        }
        if (in_len > 0) {
            msgs[n++] = {in.data(), uint32_t(in.size()), I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART};
        }
        last = tn_twim_run(parts, msgs, n, addr, 100000, 1000);
        if (last.code != 0) {
            return std::nullopt;
        }
        return in;
    }
    std::vector<tn_i2c_part*> parts;
    tn_twim_outcome last;
};

class I2cParts : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "pins") {
            bus_ = std::make_unique<pin_bus>();
        } else {
            bus_ = std::make_unique<twim_bus>();
        }
    }
    // The returned reference stays good when more parts are added, as the vector moves the owning
    // pointers and not the parts.
    tn_i2c_part& add(const std::string& kind, tn_i2c_settings settings = {}) {
        parts_.push_back(tn_i2c_make_part(kind, settings));
        bus_->attach(*parts_.back());
        return *parts_.back();
    }
    std::unique_ptr<bus> bus_;
    std::vector<std::unique_ptr<tn_i2c_part>> parts_;
};

TEST_P(I2cParts, SensorStoresAtItsPointerAndReadsBackAfterARepeatedStart) {
    tn_i2c_settings s;
    s.registers = {{0x0f, 0x33}};
    tn_i2c_part& sensor = add("i2c_sensor", s);
    EXPECT_EQ(bus_->transfer(0x48, {0x0f}, 1), bytes{0x33});
    EXPECT_EQ(bus_->transfer(0x48, {0x20, 0xa1, 0xb2}, 0), bytes{});
    // The first byte of a write sets the register pointer and the rest are stored from there: 0xa1
    // at 0x20, 0xb2 at 0x21. Register 0x22 was not written and reads as 0.
    EXPECT_EQ(bus_->transfer(0x48, {0x20}, 3), (bytes{0xa1, 0xb2, 0x00}));
    std::vector<tn_i2c_segment> log = sensor.log();
    // A write followed by a read logs two segments, so the three transfers make 2 + 1 + 2.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].data, bytes{0x0f});
    EXPECT_EQ(log[0].end, tn_i2c_end::restart);
    EXPECT_TRUE(log[1].read);
    EXPECT_EQ(log[1].end, tn_i2c_end::stop);
    EXPECT_EQ(log[2].data, (bytes{0x20, 0xa1, 0xb2}));
    EXPECT_EQ(log[4].data, (bytes{0xa1, 0xb2, 0x00}));
    EXPECT_TRUE(sensor.violations().empty());
}

TEST_P(I2cParts, ReadOnlyRegisterKeepsItsValueAndRecordsTheWrite) {
    tn_i2c_settings s;
    s.registers = {{0x0f, 0x33}};
    s.read_only = {0x0f};
    tn_i2c_part& sensor = add("i2c_sensor", s);
    // The part acknowledges the byte all the same, so the controller sees a good transfer and the
    // violation list is the one trace of it.
    EXPECT_TRUE(bus_->transfer(0x48, {0x0f, 0x99}, 0));
    EXPECT_EQ(bus_->transfer(0x48, {0x0f}, 1), bytes{0x33});
    EXPECT_EQ(sensor.violations(), std::vector<std::string>{"write to read-only register 0x0F"});
}

TEST_P(I2cParts, NobodyAtAnAddressRefusesItAndLogsNothing) {
    tn_i2c_part& sensor = add("i2c_sensor");
    EXPECT_FALSE(bus_->transfer(0x49, {}, 0));
    EXPECT_FALSE(bus_->transfer(0x49, {}, 2));
    EXPECT_TRUE(bus_->transfer(0x48, {}, 0));
    // The one entry is the empty write to the sensor's own address; traffic for 0x49 is not
    // logged.
    EXPECT_EQ(sensor.log().size(), 1u);
}

TEST_P(I2cParts, EepromProgramsAPageAtTheStopAndReadsOnFromThePointer) {
    tn_i2c_part& rom = add("i2c_eeprom");
    EXPECT_TRUE(bus_->transfer(0x50, {0x10, 1, 2, 3}, 0));
    // Address 0x0f was not programmed and reads as erased, 0xff; then come the three bytes from
    // 0x10 and the erased 0x13, which leaves the pointer at 0x14.
    EXPECT_EQ(bus_->transfer(0x50, {0x0f}, 5), (bytes{0xff, 1, 2, 3, 0xff}));
    // A current-address read goes on from where the last read stopped.
    EXPECT_EQ(bus_->transfer(0x50, {}, 1), bytes{0xff});
    EXPECT_TRUE(rom.violations().empty());
}

TEST_P(I2cParts, EepromPageWriteWrapsWithinItsPage) {
    tn_i2c_part& rom = add("i2c_eeprom");
    // The page is 8 bytes long: 0xa and 0xb go to 6 and 7, and 0xc wraps round to 0. Wrapping
    // alone is no violation.
    EXPECT_TRUE(bus_->transfer(0x50, {0x06, 0xa, 0xb, 0xc}, 0));
    EXPECT_EQ(bus_->transfer(0x50, {0x00}, 8), (bytes{0xc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xa, 0xb}));
    EXPECT_TRUE(rom.violations().empty());
    // Nine bytes are more than the page holds, so the ninth overwrites the first and this time a
    // violation is recorded.
    EXPECT_TRUE(bus_->transfer(0x50, {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0));
    EXPECT_EQ(bus_->transfer(0x50, {0x00}, 2), (bytes{9, 2}));
    EXPECT_EQ(rom.violations(), std::vector<std::string>{"page write of 9 bytes wrapped within a 8-byte page"});
}

TEST_P(I2cParts, EepromWithTwoAddressBytes) {
    tn_i2c_settings s;
    s.size = 4096;
    s.page = 32;
    add("i2c_eeprom", s);
    EXPECT_TRUE(bus_->transfer(0x50, {0x0a, 0xbc, 0x5a}, 0));
    EXPECT_EQ(bus_->transfer(0x50, {0x0a, 0xbc}, 1), bytes{0x5a});
    // The high address byte goes first. Reading 0x00bc and finding it erased shows that the write
    // to 0x0abc used both bytes and not the low one alone.
    EXPECT_EQ(bus_->transfer(0x50, {0x00, 0xbc}, 1), bytes{0xff});
}

TEST_P(I2cParts, NackAfterCountRefusesTheNextByte) {
    tn_i2c_settings s;
    s.count = 2;
    tn_i2c_part& part = add("i2c_nack_after", s);
    EXPECT_TRUE(bus_->transfer(0x30, {1, 2}, 0));
    EXPECT_FALSE(bus_->transfer(0x30, {1, 2, 3, 4}, 0));
    std::vector<tn_i2c_segment> log = part.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].refused_at, -1);
    // The index counts from 0, so 2 is the third byte. That byte is logged although refused, and
    // the fourth is not sent.
    EXPECT_EQ(log[1].refused_at, 2);
    EXPECT_EQ(log[1].data, (bytes{1, 2, 3}));
}

TEST_P(I2cParts, StretcherAnswersLikeASensor) {
    tn_i2c_settings s;
    s.stretch_us = 30;
    s.registers = {{1, 0x42}};
    add("i2c_stretcher", s);
    EXPECT_EQ(bus_->transfer(0x40, {1}, 2), (bytes{0x42, 0}));
}

TEST_P(I2cParts, TwoPartsOnOneBusAnswerTheirOwnAddresses) {
    add("i2c_sensor");
    tn_i2c_part& rom = add("i2c_eeprom");
    EXPECT_TRUE(bus_->transfer(0x50, {0x00, 0x77}, 0));
    EXPECT_EQ(bus_->transfer(0x48, {0x00}, 1), bytes{0x00});
    EXPECT_EQ(bus_->transfer(0x50, {0x00}, 1), bytes{0x77});
    // One segment for the write and two for the read after a pointer write; the sensor's transfer
    // in between leaves no entry here.
    EXPECT_EQ(rom.log().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Engines, I2cParts, ::testing::Values("pins", "twim"));

TEST(I2cPartSettings, RefusedWithTheirReason) {
    struct row {
        const char* kind;
        tn_i2c_settings settings;
        const char* reason;
    };
    // Each of these breaks one rule and keeps the defaults for the rest, so the message can come
    // from that rule alone. The values lie just outside their range, such as address 0x07 and
    // register 256.
    tn_i2c_settings low_address, bad_page, bad_line, bad_register, bad_value;
    low_address.address = 0x07;
    bad_page.page = 7;
    bad_line.line = "both";
    bad_register.registers = {{256, 0}};
    bad_value.registers = {{1, 256}};
    const row rows[] = {
        {"i2c_sensor", low_address, "address must be 0x08..0x77"},
        {"i2c_eeprom", bad_page, "page must divide size"},
        {"i2c_stuck", bad_line, "line must be \"sda\" or \"scl\""},
        {"i2c_sensor", bad_register, "register 256 is outside 0..255"},
        {"i2c_sensor", bad_value, "register value 256 is outside 0..255"},
        {"i2c_lamp", {}, "no I2C part of kind \"i2c_lamp\""},
    };
    for (const row& r : rows) {
        try {
            tn_i2c_make_part(r.kind, r.settings);
            ADD_FAILURE() << r.kind << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), r.reason);
        }
    }
}

// Faults only a bit-banged controller can make.
TEST(I2cPinEngine, AcknowledgedLastReadIsAViolation) {
    // The pointer starts at 0, so the two reads below take registers 0 and 1, and register 2 is
    // what the part would send next. The top bit of 0x80 leaves the data line released; a 0 there
    // would hold it low and the controller could not form its stop.
    tn_i2c_settings s;
    s.registers = {{2, 0x80}};
    auto sensor = tn_i2c_make_part("i2c_sensor", s);
    tn_i2c_bench_bus wire;
    wire.attach(*sensor);
    wire.start();
    ASSERT_TRUE(wire.write_byte(0x48 << 1 | 1));
    wire.read_byte(false);
    wire.stop();
    EXPECT_TRUE(sensor->violations().empty());
    wire.start();
    ASSERT_TRUE(wire.write_byte(0x48 << 1 | 1));
    wire.read_byte(true);
    // The sensor has begun its next byte (register 2, 0x80): the stop cuts into it.
    wire.stop();
    EXPECT_EQ(sensor->violations(), (std::vector<std::string>{
                                                              "the controller acknowledged the last byte it read"}));
}

TEST(I2cPinEngine, StopInsideAByteIsAViolation) {
    auto sensor = tn_i2c_make_part("i2c_sensor", {});
    tn_i2c_bench_bus wire;
    wire.attach(*sensor);
    wire.start();
    ASSERT_TRUE(wire.write_byte(0x48 << 1));
    // Three data bits, well short of a byte, before the stop.
    wire.clock_bit(true);
    wire.clock_bit(false);
    wire.clock_bit(true);
    wire.stop();
    EXPECT_EQ(sensor->violations(), std::vector<std::string>{"stop after 3 bits of a byte"});
}

TEST(I2cPinEngine, StretcherHoldsTheClockAfterEveryAcknowledge) {
    tn_i2c_settings s;
    s.stretch_us = 30;
    auto part = tn_i2c_make_part("i2c_stretcher", s);
    tn_i2c_bench_bus wire;
    wire.attach(*part);
    wire.start();
    ASSERT_TRUE(wire.write_byte(0x40 << 1));
    ASSERT_TRUE(wire.write_byte(0x01));
    wire.stop();
    // One stretch after the address, one after the data byte.
    EXPECT_EQ(wire.stretched_ns, 60000u);
}

}  // namespace
