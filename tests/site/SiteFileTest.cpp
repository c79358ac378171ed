#include "site/SiteFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace parklane {
namespace {

// A lane's object in the file, with one of its members replaced or left out.
std::string LaneJson(const std::string& name, const std::string& link,
                     const std::string& camera = "192.168.1.20") {
    // The lane is written on one line, so the fault columns below can be counted from its text.
    return R"({"name": ")" + name + R"(", "camera": ")" + camera + R"(", "link": ")" + link +
           R"(", "video": "", "system": "standard", "address": 1, "note": ""})";
}

TEST(SiteFileTest, ReadsEveryFieldOfEachLaneInTheFilesOrder) {
    const Site site = ParseSite(R"({
  "name": "万达广场停车场",
  "lanes": [
    {"name": "1号入口", "camera": "192.168.1.20", "link": "tcp:4001",
     "video": "rtsp://{ip}/stream1", "system": "standard", "address": 254, "note": "东门"},
    {"name": "2号出口", "camera": "", "link": "serial:/dev/ttyUSB0,19200",
     "video": "", "system": "simple", "address": 0, "note": ""},
    {"name": "3号出口", "camera": "127.0.0.1", "link": "virtual",
     "video": "", "system": "simple", "address": 1, "note": ""}
  ]
}
)");
    EXPECT_EQ(site.name, "万达广场停车场");
    ASSERT_EQ(site.lanes.size(), 3U);
    const SiteLane& first = site.lanes[0];
    EXPECT_EQ(first.name, "1号入口");
    EXPECT_EQ(first.camera, "192.168.1.20");
    EXPECT_EQ(first.link.kind, LinkAddress::Kind::Tcp);
    EXPECT_EQ(first.link.port, 4001);
    EXPECT_EQ(first.video, "rtsp://{ip}/stream1");
    EXPECT_EQ(first.system, SystemType::Standard);
    EXPECT_EQ(first.address, 254);
    EXPECT_EQ(first.note, "东门");
    // A serial link splits at the comma into a device and a baud rate.
    EXPECT_EQ(site.lanes[1].link.device, "/dev/ttyUSB0");
    EXPECT_EQ(site.lanes[1].link.baud, 19200);
    EXPECT_EQ(site.lanes[1].system, SystemType::Simple);
    EXPECT_EQ(site.lanes[2].link.kind, LinkAddress::Kind::Virtual);
    // Lane finds a lane by name and gives null when there is none.
    ASSERT_NE(site.Lane("2号出口"), nullptr);
    EXPECT_EQ(site.Lane("2号出口")->address, 0);
    EXPECT_EQ(site.Lane("4号"), nullptr);

    // FormatSite's text must read back to a Site equal to the one it came from.
    EXPECT_EQ(ParseSite(FormatSite(site)), site);
}

// Lines and columns start at 1 and count characters, not UTF-8 bytes. A fault points at the
// offending key, at the opening quote of a bad value, or at the brace or bracket of an object or
// array that lacks something. Examples: a missing address points at the lane's brace (column 3
// after two spaces), and an empty lanes array at its bracket (column 11).
struct BadFile {
    const char* what;
    std::string json;
    int line;
    int column;
    const char* reason; // a part of the reason
};

class BadSiteFileTest : public testing::TestWithParam<BadFile> {};

// A BadFile that parses fails the test. Otherwise the error must carry the exact place and contain
// the reason fragment, and what() must read 第 L 行第 C 列： followed by the full reason.
TEST_P(BadSiteFileTest, IsRefusedWithTheLineAndColumnOfTheFault) {
    const BadFile& bad = GetParam();
    try {
        ParseSite(bad.json);
        FAIL() << bad.what << " was read";
    } catch (const SiteFileError& error) {
        EXPECT_EQ(error.line(), bad.line) << error.what();
        EXPECT_EQ(error.column(), bad.column) << error.what();
        EXPECT_NE(error.reason().find(bad.reason), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()), "第 " + std::to_string(bad.line) + " 行第 " +
                                                 std::to_string(bad.column) + " 列：" +
                                                 error.reason());
    }
}

// Lane1's text is 123 characters long. After the 24-character prefix {"name": "a", "lanes": [ it
// fills columns 25 to 147, so both the unknown key and the trailing x start at 151. That holds
// only because each of 号入口 counts as one column; counted as bytes they would start at 157.
const std::string Lane1 = LaneJson("1号入口", "tcp:4001");

INSTANTIATE_TEST_SUITE_P(
    Faults, BadSiteFileTest,
    testing::Values(
        BadFile{"empty", "", 1, 1, "空"}, BadFile{"not an object", "[]", 1, 1, "站点应是一个对象"},
        BadFile{"missing comma", "{\"name\": \"a\"\n \"lanes\": []}", 2, 2, "缺少逗号"},
        BadFile{"unknown site key", "{\"name\": \"a\", \"lanes\": [" + Lane1 + "], \"nme\": 1}", 1,
                151, "未知的键 \"nme\""},
        BadFile{"missing lanes", "{\"name\": \"a\"}", 1, 1, "缺少 \"lanes\""},
        BadFile{"no lanes", "{\"name\": \"a\",\n \"lanes\": []}", 2, 11, "至少要有一个车道"},
        BadFile{"unknown lane key",
                "{\"name\": \"a\", \"lanes\": [\n  {\"name\": \"1号\", \"camera\": \"h\", "
                "\"link\": \"virtual\", \"video\": \"\", \"system\": \"simple\", "
                "\"address\": 1, \"note\": \"\", \"password\": \"x\"}]}",
                2, 111, "未知的键 \"password\""},
        BadFile{"missing lane field",
                "{\"name\": \"a\", \"lanes\": [\n  {\"name\": \"1号\", \"camera\": \"h\", "
                "\"link\": \"virtual\", \"video\": \"\", \"system\": \"simple\", "
                "\"note\": \"\"}]}",
                2, 3, "缺少 \"address\""},
        BadFile{"bad link",
                "{\"name\": \"a\", \"lanes\": [\n" + LaneJson("1号", "tcp:99999") + "]}", 2, 50,
                "连接方式无效"},
        BadFile{"tcp without camera",
                "{\"name\": \"a\", \"lanes\": [" + LaneJson("1号", "tcp", "") + "]}", 1, 50,
                "需要摄像机地址"},
        BadFile{"bad system",
                "{\"name\": \"a\", \"lanes\": [" +
                    std::string(R"({"name": "x", "camera": "", "link": "virtual", "video": "", )"
                                R"("system": "full", "address": 1, "note": ""})") +
                    "]}",
                1, 95, "\"simple\" 或 \"standard\""},
        BadFile{"address out of range",
                "{\"name\": \"a\", \"lanes\": [" +
                    std::string(R"({"name": "x", "camera": "", "link": "virtual", "video": "", )"
                                R"("system": "simple", "address": 256, "note": ""})") +
                    "]}",
                1, 116, "0 到 255"},
        BadFile{"address as text",
                "{\"name\": \"a\", \"lanes\": [" +
                    std::string(R"({"name": "x", "camera": "", "link": "virtual", "video": "", )"
                                R"("system": "simple", "address": "1", "note": ""})") +
                    "]}",
                1, 116, "0 到 255"},
        BadFile{"key twice", "{\"name\": \"a\", \"name\": \"b\", \"lanes\": []}", 1, 15,
                "出现了两次"},
        BadFile{"same lane name twice",
                "{\"name\": \"a\", \"lanes\": [" + Lane1 + ",\n" + LaneJson("1号入口", "tcp:4002") +
                    "]}",
                2, 10, "重复"},
        BadFile{"two lanes on one line",
                "{\"name\": \"a\", \"lanes\": [" + Lane1 + ",\n" + LaneJson("2号", "tcp:4001") +
                    "]}",
                2, 50, "\"1号入口\" 和 \"2号\""},
        BadFile{"not UTF-8", "{\"name\": \"\xff\", \"lanes\": []}", 1, 11, "UTF-8"},
        BadFile{"text after the site", "{\"name\": \"a\", \"lanes\": [" + Lane1 + "]} x", 1, 151,
                "多余的内容"}),
    [](const testing::TestParamInfo<BadFile>& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the row's description becomes '_'.
        std::string name = info.param.what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// A camera address may appear twice when the TCP ports differ, and two virtual lanes are accepted.
// Two serial links on one device conflict even with different baud rates, and the fault names both
// lanes.
TEST(SiteFileTest, LanesMayShareAnAddressOnDifferentPortsButNotASerialDevice) {
    Site site{"a",
              {{.name = "1", .camera = "10.0.0.5", .link = ParseLinkAddress("tcp:4001")},
               {.name = "2", .camera = "10.0.0.5", .link = ParseLinkAddress("tcp:4002")},
               {.name = "3", .link = ParseLinkAddress("virtual")},
               {.name = "4", .link = ParseLinkAddress("virtual")}}};
    EXPECT_EQ(SharedLineFault(site), std::nullopt);
    site.lanes.push_back({.name = "5", .link = ParseLinkAddress("serial:/dev/ttyUSB0")});
    site.lanes.push_back({.name = "6", .link = ParseLinkAddress("serial:/dev/ttyUSB0,19200")});
    const auto fault = SharedLineFault(site);
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find("\"5\" 和 \"6\""), std::string::npos) << *fault;
}

class SiteFileOnDiskTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so folder holds the created directory's name
        // afterwards.
        char folder[] = "/tmp/site-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/site.json";
    }
    void TearDown() override {
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    std::string Contents() const {
        std::ifstream file(path_);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string folder_;
    std::string path_;
};

// Writing and reading back gives an equal site. The text saved on disk is kept so the refused
// write below can be checked against it byte for byte.
TEST_F(SiteFileOnDiskTest, ASavedSiteOpensAgainAndARefusedOneLeavesTheFileAsItWas) {
    const Site site{"停车场",
                    {{.name = "1号入口",
                      .camera = "127.0.0.1",
                      .link = ParseLinkAddress("tcp:4001"),
                      .system = SystemType::Standard,
                      .address = 254}}};
    WriteSiteFile(path_, site);
    EXPECT_EQ(ReadSiteFile(path_), site);
    const std::string saved = Contents();

    // A copy of the only lane, renamed, gives two lanes on the same camera and TCP port, which the
    // write refuses.
    Site shared = site;
    shared.lanes.push_back(site.lanes.front());
    shared.lanes.back().name = "2号入口";
    EXPECT_THROW(WriteSiteFile(path_, shared), SiteFileError);
    EXPECT_EQ(Contents(), saved);

    try {
        ReadSiteFile(folder_ + "/missing.json");
        FAIL() << "a missing file was read";
    } catch (const SiteFileError& error) {
        EXPECT_EQ(error.line(), 0);
        EXPECT_NE(std::string(error.what()).find("missing.json"), std::string::npos);
    }
}

} // namespace
} // namespace parklane
