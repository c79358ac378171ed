// The option table's look-up, help line and manual page list, and the escaping of text set in a
// manual page.
#include "options/OptionTable.h"

#include <gtest/gtest.h>

namespace {

using parklane::OptionInfo;

constexpr OptionInfo Table[] = {
    {"help", nullptr, "Prints these options.", "h"},
    {"picture-dir", "DIR", "Folder for the pictures; .jpg files."},
    {"help-man", nullptr, "Prints the manual page's options.", nullptr, true},
};

TEST(OptionTable, FindsAnOptionByEitherNameAndNothingElse) {
    EXPECT_EQ(parklane::FindOption(Table, "--help"), &Table[0]);
    EXPECT_EQ(parklane::FindOption(Table, "-h"), &Table[0]);
    EXPECT_EQ(parklane::FindOption(Table, "--picture-dir"), &Table[1]);
    // Hidden options are read all the same.
    EXPECT_EQ(parklane::FindOption(Table, "--help-man"), &Table[2]);
    EXPECT_EQ(parklane::FindOption(Table, "-picture-dir"), nullptr);
    EXPECT_EQ(parklane::FindOption(Table, "-picture-dir", "-"), &Table[1]);
    for (const char* other : {"--pic", "--picture-dir=x", "--Help", "help", "", "--", "-"}) {
        EXPECT_EQ(parklane::FindOption(Table, other), nullptr) << other;
    }
}

TEST(OptionTable, SynopsisNamesBothNamesAndTheValue) {
    EXPECT_EQ(parklane::OptionSynopsis(Table[0]), "-h, --help");
    EXPECT_EQ(parklane::OptionSynopsis(Table[1]), "--picture-dir DIR");
    EXPECT_EQ(parklane::OptionSynopsis(Table[1], "-"), "-picture-dir DIR");
}

TEST(OptionTable, RoffTextKeepsOptionsTypableAndRequestsOut) {
    const struct {
        const char* text;
        const char* roff;
    } cases[] = {
        {"--link tcp:4001", "\\-\\-link tcp:4001"},
        {"see --picture-dir, or -platform", "see \\-\\-picture\\-dir, or \\-platform"},
        // A hyphen inside a word stays a hyphen; a minus before a number is a minus.
        {"a car-park lane", "a car-park lane"},
        {"from -1 to 1", "from \\-1 to 1"},
        {"(-qmljsdebugger=...)", "(\\-qmljsdebugger=...)"},
        // A line may not start a roff request, and a backslash is no escape.
        {".jpg files", "\\&.jpg files"},
        {"one\n'quoted'", "one\n\\&'quoted'"},
        {"mid. sentence", "mid. sentence"},
        {"C:\\dir", "C:\\edir"},
        {"车牌记录…", "车牌记录…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parklane::RoffText(c.text), c.roff) << c.text;
    }
}

TEST(OptionTable, ManualPageListsEveryOptionThatIsNotHidden) {
    EXPECT_EQ(parklane::ManPageOptionList(Table), ".TP\n"
                                                  "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
                                                  "Prints these options.\n"
                                                  ".TP\n"
                                                  "\\fB\\-\\-picture\\-dir\\fR \\fIDIR\\fR\n"
                                                  "Folder for the pictures; .jpg files.\n");
    EXPECT_EQ(parklane::ManPageOptionList(std::span(Table).first(1), "-"),
              ".TP\n\\fB\\-h\\fR, \\fB\\-help\\fR\nPrints these options.\n");
}

} // namespace
