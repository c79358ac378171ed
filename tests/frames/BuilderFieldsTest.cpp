// The builder fields against lanectl build: the same builders, the same argument order, the same
// bytes; and the faults of typed values.
#include "frames/BuilderFields.h"

#include "KnownFrames.h"
#include "protocol/LogLines.h"
#include "tools/BuildCommand.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace parklane {
namespace {

// The field values that stand for a lanectl build argument list: the codes after COUNT, and the
// payload's hex arguments, go in one field each.
std::vector<std::string> FieldValuesOf(const BuilderDescription& builder,
                                       const std::vector<std::string>& args) {
    std::vector<std::string> values;
    std::size_t next = 1;
    for (const BuilderField& field : builder.fields) {
        if (field.kind == FieldKind::Codes || field.kind == FieldKind::Hex) {
            std::string rest;
            for (; next < args.size(); ++next) {
                rest += (rest.empty() ? "" : " ") + args[next];
            }
            values.push_back(rest);
        } else {
            values.push_back(next < args.size() ? args[next++] : std::string());
        }
    }
    return values;
}

TEST(BuilderFields, NameEveryLanectlBuildFormWithItsArgumentsInOrder) {
    const auto& forms = lanectl::BuildForms();
    const auto& builders = BuilderDescriptions();
    ASSERT_EQ(builders.size(), forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        std::string usage;
        for (const BuilderField& field : builders[i].fields) {
            usage += (usage.empty() ? "" : " ") +
                     std::string(field.kind == FieldKind::Codes ? "[CODE...]"
                                 : field.kind == FieldKind::Hex ? "[PAYLOAD-HEX...]"
                                                                : field.name);
        }
        EXPECT_EQ(builders[i].name, std::string(forms[i].name));
        EXPECT_EQ(usage, forms[i].arguments) << forms[i].name;
    }
}

TEST(BuilderFields, BuildTheBytesOfLanectlBuildForEveryKnownFrame) {
    for (const test::KnownFrame& known : test::KnownFrames()) {
        const BuilderDescription* builder = FindBuilder(known.lanectl.at(0));
        ASSERT_NE(builder, nullptr) << known.what;
        const BuiltFrame built =
            BuildFromFields(builder->name, FieldValuesOf(*builder, known.lanectl));
        ASSERT_TRUE(built.ok()) << known.what << ": " << built.error;
        const std::vector<std::string>& args = known.lanectl;
        EXPECT_EQ(HexLogLine(built.frame), HexLogLine(lanectl::BuildFrameFromArguments(
                                               args[0], lanectl::Args(args).subspan(1))))
            << known.what;
        EXPECT_EQ(HexLogLine(built.frame), HexLogLine(test::FromHex(known.hex))) << known.what;
    }
}

TEST(BuilderFields, InitialValuesBuildTheFormsSampleFrames) {
    for (const BuilderDescription& builder : BuilderDescriptions()) {
        const BuiltFrame built = BuildFromFields(builder.name, InitialValues(builder));
        EXPECT_TRUE(built.ok()) << builder.name << ": " << built.error;
    }
    // The one-line screen starts as "显示屏" sends it in the simple car park.
    EXPECT_EQ(HexLogLine(
                  BuildFromFields("one-line-direct", InitialValues(*FindBuilder("one-line-direct")))
                      .frame),
              HexLogLine(test::FromHex("FE 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D")));
}

TEST(BuilderFields, RefuseValuesThatBuildNoFrameNamingTheField) {
    const std::string tooLong(DeviceFrameLimit, 'A');
    struct Case {
        const char* name;
        std::vector<std::string> values;
        const char* error; // a part of the error
    };
    const Case cases[] = {
        {"gate-close-controller",
         {"4294967296"},
         "控制器地址(ADDRESS): \"4294967296\" 不是 0 到 4294967295 的整数"},
        {"gate-close-controller", {"1.5"}, "控制器地址(ADDRESS)"},
        {"gate-close-controller", {""}, "控制器地址(ADDRESS)"},
        {"gate-open-controller", {"1", "2147483648"}, "参数(ARGUMENT)"},
        {"gate-open-controller", {"1", "-2147483648"}, nullptr},
        {"voice-code-direct", {"98", "3", "1 2"}, "播放个数(COUNT): 是 3，但只给了 2 个语音代码"},
        {"voice-code-direct", {"98", "2", "1, x"}, "语音代码(CODE): \"x\""},
        {"voice-code-direct", {"98", "-1", "1"}, "播放个数(COUNT)"},
        {"controller", {"1", "0xD1", "0D 5"}, "数据(十六进制)(PAYLOAD-HEX)"},
        {"speech-direct", {"98", tooLong}, "超过了设备 512 字节的上限"},
        {"one-line-direct", {"1", tooLong}, "超过了设备 512 字节的上限"},
        {"gate-close-controller", {"1", "2"}, "要 1 项，这里有 2 项"},
        {"no-such-frame", {}, "没有名为 \"no-such-frame\" 的帧"},
    };
    for (const Case& c : cases) {
        const BuiltFrame built = BuildFromFields(c.name, c.values);
        if (c.error == nullptr) {
            EXPECT_TRUE(built.ok()) << c.name << ": " << built.error;
            continue;
        }
        EXPECT_FALSE(built.ok()) << c.name;
        EXPECT_TRUE(built.frame.empty()) << c.name;
        EXPECT_NE(built.error.find(c.error), std::string::npos) << c.name << ": " << built.error;
    }
}

} // namespace
} // namespace parklane
