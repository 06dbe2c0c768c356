// G.711 coding of every 16-bit sample, checked against the decoder.
#include "platform/sound/g711.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace {

struct encode_row
{
    const char *name;
    int law; // g711_init's law: 0 A-law, other u-law
    sound::g711_law decode_law;
    int step0;   // quantisation step of the first segment
    int largest; // the largest decoded magnitude
};

void PrintTo(const encode_row &row, std::ostream *os)
{
    *os << row.name;
}

// Width of the quantisation interval a code stands for, from its segment.
int step_of(const encode_row &row, uint8_t code)
{
    // XOR with 0x55 undoes A-law's inversion of every other bit. Segments 0 and 1 share the first
    // step, hence seg - 1: 0xAA becomes 0xFF, segment 7, step 16 << 6 = 1024.
    if (row.law == 0) {
        const int seg = ((code ^ 0x55) & 0x70) >> 4;
        return row.step0 << (seg > 0 ? seg - 1 : 0);
    }
    // u-law inverts all bits and its step doubles from segment 0 on: 0x80 gives segment 7 and 8 <<
    // 7 = 1024, 0xFF gives segment 0 and 8.
    const int seg = ((~code) & 0x70) >> 4;
    return row.step0 << seg;
}

class G711Encode : public ::testing::TestWithParam<encode_row>
{
protected:
    // Filled by round_trip_all(), empty before it; index i holds the code of sample i - 32768.
    std::vector<unsigned char> coded;

    // Codes all samples in one call and decodes them again, keeping the codes in coded for
    // step_of(). It returns a value, so it can't use the ASSERT macros, which return void.
    std::vector<int16_t> round_trip_all()
    {
        std::vector<short> in(65536);
        for (int i = 0; i < 65536; ++i)
            in[size_t(i)] = short(i - 32768);
        g711_state *state = g711_init(nullptr, GetParam().law);
        EXPECT_NE(state, nullptr);
        coded.assign(in.size(), 0);
        EXPECT_EQ(g711_encode(state, coded.data(), in.data(), int(in.size())), 65536);
        EXPECT_EQ(g711_destroy(state), 0);
        std::vector<int16_t> out(in.size());
        sound::g711_decode(GetParam().decode_law, coded.data(), coded.size(), out.data());
        return out;
    }
};

TEST_P(G711Encode, EverySampleDecodesWithinOneStep)
{
    const std::vector<int16_t> out = round_trip_all();
    for (int i = 0; i < 65536; ++i) {
        const int sample = i - 32768;
        // Also beyond the largest level, where the coder clips.
        ASSERT_LE(std::abs(out[size_t(i)] - sample), step_of(GetParam(), coded[size_t(i)]))
            << "sample " << sample;
    }
}

TEST_P(G711Encode, DecodedValuesRiseWithTheSample)
{
    const std::vector<int16_t> out = round_trip_all();
    // Equal neighbours are allowed, as a whole quantisation interval decodes to one value.
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GE(out[i], out[i - 1]) << "sample " << int(i) - 32768;
    // Both ends clip: for A-law -32768 comes back as -32256, an error of 512 and so within the top
    // step of 1024.
    EXPECT_EQ(out.front(), -GetParam().largest);
    EXPECT_EQ(out.back(), GetParam().largest);
}

TEST_P(G711Encode, StateKeepsTheLawItWasGiven)
{
    // Here the caller owns the state, and g711_init must return that same pointer rather than a
    // new one.
    g711_state given{};
    EXPECT_EQ(g711_init(&given, GetParam().law), &given);
    EXPECT_EQ(given.law, GetParam().law);
    const short sample = 1000;
    unsigned char byte = 0;
    EXPECT_EQ(g711_encode(&given, &byte, &sample, 1), 1);
    // The stream coder must agree with the single-sample functions; any law but 0 counts as u-law
    // here.
    EXPECT_EQ(byte,
              GetParam().law == 0 ? sound::linear_to_alaw(sample) : sound::linear_to_ulaw(sample));
    // A null state codes nothing, which shows as a count of 0.
    EXPECT_EQ(g711_encode(nullptr, &byte, &sample, 1), 0);
}

// With law 7 the state must still read 7, not 1, while the bytes are those of u-law.
INSTANTIATE_TEST_SUITE_P(Laws, G711Encode,
                         ::testing::Values(encode_row{"ALaw", 0, sound::g711_law::alaw, 16, 32256},
                                           encode_row{"ULaw", 1, sound::g711_law::ulaw, 8, 32124},
                                           encode_row{"ULawAnyNonZeroLaw", 7, sound::g711_law::ulaw,
                                                      8, 32124}),
                         [](const auto &info) { return std::string(info.param.name); });

struct value_row
{
    const char *name;
    bool alaw;
    int16_t sample;
    uint8_t coded;
};

void PrintTo(const value_row &row, std::ostream *os)
{
    *os << row.name;
}

class G711KnownValue : public ::testing::TestWithParam<value_row>
{
};

TEST_P(G711KnownValue, CodesToTheStandardByte)
{
    const value_row &row = GetParam();
    EXPECT_EQ(row.alaw ? sound::linear_to_alaw(row.sample) : sound::linear_to_ulaw(row.sample),
              row.coded);
}

// In each law, 0 and -1 differ only in the top bit, the sign, as do the two extremes. -32768 is a
// case of its own because its magnitude does not fit in int16_t.
INSTANTIATE_TEST_SUITE_P(Values, G711KnownValue,
                         ::testing::Values(value_row{"ULawZero", false, 0, 0xFF},
                                           value_row{"ULawLargest", false, 32767, 0x80},
                                           value_row{"ULawSmallest", false, -32768, 0x00},
                                           value_row{"ULawMinusOne", false, -1, 0x7F},
                                           value_row{"ALawZero", true, 0, 0xD5},
                                           value_row{"ALawLargest", true, 32767, 0xAA},
                                           value_row{"ALawSmallest", true, -32768, 0x2A},
                                           value_row{"ALawMinusOne", true, -1, 0x55}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
