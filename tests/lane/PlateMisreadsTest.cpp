// The virtual camera's misreads: how many, of what kind, how sure.
#include "lane/PlateMisreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace parklane {
namespace {

// Four plates are read in turn. Each starts with a province character that takes three bytes in
// UTF-8, which is why the checks below split plates at byte 3.
const std::string Plates[] = {"粤B12345", "京A8D0Q7", "沪C56789", "苏E2ZS6G"};

TEST(PlateMisreadsTest, TheShareOfMisreadsFollowsTheRate) {
    for (double rate : {0.0, 0.1, 0.5, 1.0}) {
        SCOPED_TRACE(rate);
        // Each rate gets its own seed (7, 107, 507, 1007), so the four runs draw different
        // sequences, yet each run repeats the same sequence every time.
        PlateMisreader reader(static_cast<std::uint32_t>(rate * 1000) + 7);
        reader.SetRate(rate);
        const int reads = 4000;
        int wrong = 0;
        for (int i = 0; i < reads; ++i) {
            const std::string& plate = Plates[i % 4];
            const PlateRead read = reader.Read(plate);
            // The misread flag must agree with an actual change of text, in both directions.
            EXPECT_EQ(read.misread, read.plate != plate);
            wrong += read.misread ? 1 : 0;
        }
        // Within 4.5 standard deviations of the binomial mean.
        const double spread = 4.5 * std::sqrt(reads * rate * (1 - rate));
        // At rate 0.5 the bound is 4.5·√1000 ≈ 142 around 2000. At rates 0 and 1 the spread is
        // zero, so either no read may be wrong or every read must be.
        EXPECT_NEAR(wrong, reads * rate, spread);
    }
}

TEST(PlateMisreadsTest, AMisreadIsOneCharacterOffOrAMissedProvinceAndLessSure) {
    PlateMisreader reader(11);
    reader.SetRate(1.0);
    int missedProvince = 0;
    int wrongCharacter = 0;
    for (int i = 0; i < 600; ++i) {
        const std::string& plate = Plates[i % 4];
        const PlateRead read = reader.Read(plate);
        ASSERT_TRUE(read.misread);
        EXPECT_GE(read.confidence, PlateMisreader::MisreadFrom);
        EXPECT_LT(read.confidence, PlateMisreader::MisreadBelow);
        // A read as long as the plate kept its province; a shorter one dropped it.
        if (read.plate.size() == plate.size()) {
            int differ = 0;
            for (std::size_t k = 0; k < plate.size(); ++k)
                differ += read.plate[k] != plate[k] ? 1 : 0;
            EXPECT_EQ(differ, 1) << read.plate;
            // A wrong-character read leaves the three bytes of the province intact.
            EXPECT_EQ(read.plate.substr(0, 3), plate.substr(0, 3)) << read.plate;
            ++wrongCharacter;
        } else {
            EXPECT_EQ(read.plate, plate.substr(3)) << read.plate;
            ++missedProvince;
        }
    }
    // Both kinds come, the wrong character more often.
    EXPECT_GT(missedProvince, 100);
    EXPECT_GT(wrongCharacter, missedProvince);
    // A right read is sure of itself.
    reader.SetRate(0.0);
    const PlateRead right = reader.Read(Plates[0]);
    EXPECT_FALSE(right.misread);
    EXPECT_EQ(right.plate, Plates[0]);
    EXPECT_GE(right.confidence, PlateMisreader::RightReadFrom);
    EXPECT_LE(right.confidence, 1.0F);
    // A plate with nothing to mistake still comes out wrong.
    reader.SetRate(1.0);
    // Neither input has a character after the province to change, yet a forced misread must still
    // differ from it.
    for (const std::string plate : {"", "京"}) {
        const PlateRead read = reader.Read(plate);
        EXPECT_NE(read.plate, plate);
    }
}

} // namespace
} // namespace parklane
