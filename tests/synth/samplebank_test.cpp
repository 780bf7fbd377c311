// The flat "data"-chunk scan of the sound bank, including corrupt and hostile files.
#include <cstring>

#include "tests/synth/synth_fixture.h"

namespace {

// Builds a "data" tag, a little-endian 32-bit size and 16-bit samples. The declared size is
// independent of the bytes that follow, so a case can claim more than it holds.
std::vector<uint8_t> chunk(uint32_t declared, const std::vector<int16_t>& samples, int extraBytes = 0) {
    std::vector<uint8_t> b = {'d', 'a', 't', 'a', uint8_t(declared), uint8_t(declared >> 8), uint8_t(declared >> 16),
                              uint8_t(declared >> 24)};
    for (int16_t s : samples) {
        b.push_back(uint8_t(s & 0xFF));
        // The cast makes the shift unsigned: -8192 is 0xE000 and is stored as 00 E0.
        b.push_back(uint8_t(uint16_t(s) >> 8));
    }
    // The filler isn't zero, so a leftover odd byte that leaked into a table would show where 0.0
    // is expected.
    for (int i = 0; i < extraBytes; ++i) b.push_back(0x7F);
    return b;
}
std::vector<uint8_t> join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct BankCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint32_t> lengths;  // sampleLength of the chunks found, in order
    std::vector<double> firstTable; // expected left lanes of sample 0's table
};
void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }


// SynthTest is the test base, so only the parameter interface is added; TestWithParam would bring
// in a second one.
class SampleBankScan : public SynthTest, public ::testing::WithParamInterface<BankCase> {};

TEST_P(SampleBankScan, RecordsBoundedTablesOfDoubledPairs) {
    const BankCase& c = GetParam();
    scanSampleBank(c.file.data(), uint32_t(c.file.size()));
    for (size_t k = 0; k < 512; ++k) {
        uint32_t expected = k < c.lengths.size() ? c.lengths[k] : 0;
        ASSERT_EQ(sampleBank.sampleLength[k], expected) << c.name << " sample " << k;
        // A chunk of length 0 still counts as found and must have a table pointer; only slots past
        // the last chunk are null.
        ASSERT_EQ(sampleBank.sampleData[k] != nullptr, k < c.lengths.size()) << c.name << " sample " << k;
    }
    for (size_t j = 0; j < c.firstTable.size(); ++j) {
        // Exact comparison works because a 16-bit value divided by 32768 has an exact double.
        EXPECT_EQ(sampleBank.sampleData[0][j].l, c.firstTable[j]) << c.name << " pair " << j;
        EXPECT_EQ(sampleBank.sampleData[0][j].r, c.firstTable[j]) << c.name << " pair " << j;
    }
    if (!c.lengths.empty()) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(sampleBank.sampleData[0]) % 16, 0u);
    }
}

const double h = 16384 / 32768.0, q = -8192 / 32768.0;

// Lengths are in bytes and a table has one pair per byte: each sample fills two pairs, and size 5
// leaves a last pair of 0.0. A size beyond the file is cut to the bytes present, so 100 becomes 6.
INSTANTIATE_TEST_SUITE_P(Table, SampleBankScan, ::testing::Values(
    BankCase{"size one", join({chunk(1, {}, 1)}), {1}, {0.0}},
    BankCase{"odd size", join({chunk(5, {16384, -8192}, 1)}), {5}, {h, h, q, q, 0.0}},
    BankCase{"two chunks", join({{'R', 'I', 'F', 'F'}, chunk(4, {16384, -8192}), {'x'}, chunk(2, {100})}),
             {4, 2}, {h, h, q, q}},
    BankCase{"truncated chunk", join({chunk(100, {16384, -8192, 100})}), {6}, {h, h, q, q, 100 / 32768.0, 100 / 32768.0}},
    BankCase{"hostile size", join({chunk(0xFFFFFFF0u, {16384, 16384})}), {4}, {h, h, h, h}},
    BankCase{"size field cut off", {'d', 'a', 't', 'a', 9, 0}, {0}, {}},
    BankCase{"tag at the very end", {'x', 'd', 'a', 't', 'a'}, {0}, {}},
    BankCase{"data inside another record", join({{'L', 'I', 'S', 'T', 'n', 'a', 'm', 'e'}, chunk(0, {}), {'p'},
                                                  chunk(2, {16384})}), {0, 2}, {}},
    // The scan resumes one byte past a chunk's end, so a tag right behind it is passed over.
    BankCase{"adjacent chunk", join({chunk(2, {16384}), chunk(2, {100})}), {2}, {h, h}},
    BankCase{"no tag", {'R', 'I', 'F', 'F', 0, 1, 2, 3, 'd', 'a', 't'}, {}, {}}),
    [](const ::testing::TestParamInfo<BankCase>& info) {
        std::string s = info.param.name;
        // GoogleTest allows only letters, digits and underscores in these names.
        for (char& ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

TEST_F(SynthTest, SampleBankTakesAtMost512Chunks) {
    std::vector<uint8_t> file;
    for (int k = 0; k < 600; ++k) {
        auto c = chunk(2, {int16_t(k)});
        file.insert(file.end(), c.begin(), c.end());
        // The separator takes the byte that the scan skips after a chunk; without it the next tag
        // would be missed.
        file.push_back('.');
    }
    scanSampleBank(file.data(), uint32_t(file.size()));
    EXPECT_EQ(sampleBank.sampleLength[511], 2u);
    // Each chunk holds its own number, so this also shows that chunks 512 to 599 didn't overwrite
    // the last slot.
    EXPECT_EQ(sampleBank.sampleData[511][0].l, 511 / 32768.0);
}

}  // namespace
