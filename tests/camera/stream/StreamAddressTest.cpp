// Stream addresses: what the template and the typed camera address become, and what is refused.
#include "camera/stream/StreamAddress.h"

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

TEST(StreamAddressTest, TemplatesBecomeTheAddressesToOpen) {
    struct Case {
        const char* videoTemplate;
        const char* camera;
        StreamKind kind;
        const char* url;
        bool udp;
    };
    const Case cases[] = {
        {"rtsp://{ip}:554/stream1", "192.168.1.64", StreamKind::Rtsp,
         "rtsp://192.168.1.64:554/stream1", false},
        {"rtsp://{ip}/ch1?transport=udp", "10.0.0.2", StreamKind::Rtsp, "rtsp://10.0.0.2/ch1",
         true},
        // Only our own parameter is taken out; the camera's stay as they were.
        {"rtsp://{ip}/live?channel=1&transport=udp&subtype=0", "10.0.0.2", StreamKind::Rtsp,
         "rtsp://10.0.0.2/live?channel=1&subtype=0", true},
        {"RTSP://{ip}/a?transport=tcp", "cam-1.local", StreamKind::Rtsp, "RTSP://cam-1.local/a",
         false},
        {"http://{ip}:8080/video.mjpg", "[fe80::1]", StreamKind::Http,
         "http://[fe80::1]:8080/video.mjpg", false},
        {"/var/lane/rehearsal.mp4", "anything", StreamKind::File, "file:/var/lane/rehearsal.mp4",
         false},
        {"file:/var/lane/a:b.mkv", "x", StreamKind::File, "file:/var/lane/a:b.mkv", false},
    };
    for (const Case& c : cases) {
        const StreamAddressResult result = ResolveVideoAddress(c.videoTemplate, c.camera);
        ASSERT_TRUE(result.ok()) << c.videoTemplate << ": " << result.error;
        EXPECT_EQ(result.address.kind, c.kind) << c.videoTemplate;
        EXPECT_EQ(result.address.url, c.url) << c.videoTemplate;
        EXPECT_EQ(result.address.udp, c.udp) << c.videoTemplate;
        EXPECT_EQ(result.address.live(), c.kind != StreamKind::File) << c.videoTemplate;
        EXPECT_TRUE(CheckVideoTemplate(c.videoTemplate).empty()) << c.videoTemplate;
    }
    // A relative path is made absolute, so the file does not depend on later directory changes.
    const StreamAddressResult relative = ResolveVideoAddress("clips/lane.mp4", "x");
    EXPECT_TRUE(relative.address.url.starts_with("file:/")) << relative.address.url;
    EXPECT_TRUE(relative.address.url.ends_with("/clips/lane.mp4")) << relative.address.url;
}

TEST(StreamAddressTest, TypedTextCannotReshapeTheAddress) {
    // The typed camera address goes into the host part only: no path, query, user or scheme.
    for (const char* camera : {"10.0.0.1/../admin", "10.0.0.1?transport=udp", "evil@10.0.0.1",
                               "10.0.0.1#x", "10.0.0.1 x", "..", "a..b", "10.0.0.1\n"}) {
        const StreamAddressResult result = ResolveVideoAddress("rtsp://{ip}:554/s", camera);
        EXPECT_FALSE(result.ok()) << camera;
        EXPECT_NE(result.error.find("不能用在视频地址里"), std::string::npos) << result.error;
    }
    EXPECT_EQ(ResolveVideoAddress("rtsp://{ip}/s", "").error, "摄像机IP是空的");
    // A template without the placeholder plays the same stream whatever is typed.
    EXPECT_TRUE(ResolveVideoAddress("/tmp/a.mp4", "10.0.0.1/../x").ok());
}

TEST(StreamAddressTest, WrongTemplatesAreRefusedOnTheCommandLine) {
    for (const char* bad :
         {"", "udp://{ip}:5000", "ftp://{ip}/a.mp4", "rtsp://{ip}/s?transport=sctp"}) {
        EXPECT_FALSE(CheckVideoTemplate(bad).empty()) << bad;
    }
}

TEST(StreamAddressTest, PasswordsAreNeverShown) {
    EXPECT_EQ(HidePassword("rtsp://admin:12345@10.0.0.1:554/s?x=1"),
              "rtsp://admin:***@10.0.0.1:554/s?x=1");
    EXPECT_EQ(HidePassword("rtsp://admin@10.0.0.1/s"), "rtsp://admin@10.0.0.1/s");
    EXPECT_EQ(HidePassword("http://10.0.0.1/a@b:c"), "http://10.0.0.1/a@b:c");
    EXPECT_EQ(HidePassword("/path/with:colon@at"), "/path/with:colon@at");
    const StreamAddressResult result = ResolveVideoAddress("rtsp://u:p4ss@{ip}/s", "10.0.0.9");
    EXPECT_EQ(result.address.shown, "rtsp://u:***@10.0.0.9/s");
    EXPECT_EQ(result.address.url, "rtsp://u:p4ss@10.0.0.9/s");
}

TEST(StreamAddressTest, RetriesComeLessOftenUpToTenSeconds) {
    using std::chrono::milliseconds;
    EXPECT_EQ(RetryDelay(0), milliseconds(2000));
    EXPECT_EQ(RetryDelay(1), milliseconds(2000));
    EXPECT_EQ(RetryDelay(2), milliseconds(4000));
    EXPECT_EQ(RetryDelay(5), milliseconds(10000));
    EXPECT_EQ(RetryDelay(1000), milliseconds(10000));
}

} // namespace
} // namespace parklane::test
