// Connecting, disconnecting, closing the window, and failing camera operations.
#include "ConsoleFixture.h"

#include <QFile>

namespace parklane::test {
namespace {

using ConnectionTest = ConsoleTest;

TEST_F(ConnectionTest, ConnectStartsTheVideoAndConfiguresTheCamera) {
    SetText("edtCameraIP", QStringLiteral("10.0.0.8"));
    Click("BitBtn1");
    EXPECT_EQ(camera.operations(), QStringList({"Connect", "Configure"}));
    EXPECT_EQ(camera.calls[0].ip, QStringLiteral("10.0.0.8"));
    EXPECT_EQ(camera.calls[1].a, 1);
    EXPECT_EQ(camera.calls[1].b, 1);
    EXPECT_TRUE(session->connected());
    EXPECT_EQ(feed.sources, QStringList{"10.0.0.8"});
    EXPECT_EQ(Find<VideoClient>("axclient1")->VideoSource(), QStringLiteral("10.0.0.8"));
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConnectionTest, ConnectTwiceThenDisconnectClosesOnlyTheNewest) {
    Click("BitBtn1");
    Click("BitBtn1");
    Click("BitBtn4");
    Click("BitBtn4"); // the second press does nothing
    EXPECT_EQ(camera.operations(),
              QStringList({"Connect", "Configure", "Connect", "Configure", "Disconnect"}));
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(feed.sources, QStringList({"192.168.1.100", "192.168.1.100", "0"}));

    // Commands after a disconnect still go to the line, which answers for itself.
    Click("BitBtn3");
    EXPECT_EQ(camera.calls.back().operation, QStringLiteral("SerialSend"));
}

TEST_F(ConnectionTest, ConnectWithAnEmptyAddressIsNoFailureAndDisconnectWhenNotConnectedIsNothing) {
    // Not connected: a disconnect calls nothing and leaves the video source alone.
    Click("BitBtn4");
    EXPECT_TRUE(camera.calls.empty());
    EXPECT_TRUE(feed.sources.isEmpty());
    SetText("edtCameraIP", QString());
    Click("BitBtn1");
    EXPECT_EQ(camera.operations(), QStringList({"Connect", "Configure"}));
    EXPECT_EQ(camera.calls[0].ip, QString());
    EXPECT_EQ(feed.sources, QStringList{QString()});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConnectionTest, ClosingWhileNotConnectedOnlyReleasesThePictureStream) {
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(camera.calls.empty());
    EXPECT_FALSE(window->isVisible());
    // A plate that arrives after the close is dropped.
    PlateEvent late;
    late.number = QStringLiteral("粤B12345");
    late.closeUp = QByteArray("late");
    camera.emitPlate(late);
    Deliver();
    EXPECT_TRUE(Find<QLineEdit>("edtPlate")->text().isEmpty());
    EXPECT_FALSE(QFile::exists(PicturePath("ParkPlateIn.JPG")));
    EXPECT_TRUE(pauses.empty());
}

TEST_F(ConnectionTest, ClosingDisconnectsAndAFailingDisconnectKeepsTheWindowOpen) {
    Click("BitBtn1");
    camera.failures["Disconnect"] = QStringLiteral("断开失败");
    EXPECT_FALSE(window->close());
    Deliver();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(messages, QStringList{"断开失败"});
    EXPECT_TRUE(session->connected());
    EXPECT_EQ(feed.sources, QStringList{"192.168.1.100"});
    // The picture stream is still there: plates are still shown.
    PlateEvent plate;
    plate.number = QStringLiteral("粤B12345");
    camera.emitPlate(plate);
    Deliver();
    EXPECT_EQ(Find<QLineEdit>("edtPlate")->text(), QStringLiteral("粤B12345"));

    camera.failures.clear();
    window->close(); // closes once the camera has answered
    Deliver();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(camera.operations(),
              QStringList({"Connect", "Configure", "Disconnect", "Disconnect"}));
    EXPECT_EQ(feed.sources.last(), QStringLiteral("0"));
}

// A failing operation ends its handler: its text is shown, nothing is logged for it, and what
// was done before it stays done.
struct FailureCase {
    const char* label;
    const char* operation;
    int system;
    const char* button;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

const FailureCase Failures[] = {
    {"gate open, simple", "OpenGate", 0, "BitBtn3"},
    {"gate open, standard", "SerialSend", 1, "BitBtn3"},
    {"gate close", "SerialSend", 1, "Button3"},
    {"screen", "SerialSend", 0, "Button1"},
    {"space count", "SerialSend", 1, "Button5"},
    {"voice 1", "SerialSend", 0, "Button2"},
    {"voice 2", "SerialSend", 1, "BitBtn5"},
    {"card read", "SerialSend", 1, "BitBtn8"},
    {"self-test", "SerialSend", 1, "BitBtn6"},
    {"re-trigger", "Trigger", 1, "BitBtn2"},
    {"snapshot", "Capture", 1, "BitBtn7"},
    {"connect", "Connect", 1, "BitBtn1"},
    {"configure", "Configure", 1, "BitBtn1"},
};

class FailureTest : public ConsoleTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ShowsTheCamerasTextAndLogsNothing) {
    const FailureCase& c = GetParam();
    ChooseSystem(c.system);
    const QString text =
        QStringLiteral("%1 失败: 设备无响应").arg(QString::fromLatin1(c.operation));
    camera.failures[QString::fromLatin1(c.operation)] = text;
    Find<QAbstractButton>(c.button)->click();
    Deliver();
    EXPECT_EQ(messages, QStringList{text});
    EXPECT_EQ(camera.operations().last(), QString::fromLatin1(c.operation));
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(pauses.empty()); // the self-test stops at its first send
    EXPECT_FALSE(QFile::exists(PicturePath("XJ.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Operations, FailureTest, ::testing::ValuesIn(Failures));

TEST_F(ConnectionTest, StepsBeforeAFailureStayDone) {
    // A failing Connect leaves handle and video as they were.
    Click("BitBtn1");
    camera.failures["Connect"] = QStringLiteral("连接失败");
    SetText("edtCameraIP", QStringLiteral("10.8.8.8"));
    Click("BitBtn1");
    EXPECT_TRUE(session->connected());
    EXPECT_EQ(feed.sources, QStringList{"192.168.1.100"});

    // A failing Configure keeps the new handle and video source.
    camera.failures.clear();
    camera.failures["Configure"] = QStringLiteral("配置失败");
    SetText("edtCameraIP", QStringLiteral("10.9.9.9"));
    Click("BitBtn1");
    EXPECT_TRUE(session->connected());
    EXPECT_EQ(feed.sources.last(), QStringLiteral("10.9.9.9"));

    // A failing Disconnect leaves both.
    camera.failures.clear();
    camera.failures["Disconnect"] = QStringLiteral("断开失败");
    Click("BitBtn4");
    EXPECT_TRUE(session->connected());
    EXPECT_EQ(feed.sources.last(), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(messages, QStringList({"连接失败", "配置失败", "断开失败"}));

    // A failing self-test send keeps the frames sent before it, and their lines.
    camera.failures.clear();
    int sends = 0;
    camera.onCall = [&](const CameraCall& call) {
        if (call.operation == QLatin1String("SerialSend") && ++sends == 2) {
            throw CameraError(QStringLiteral("串口忙"));
        }
    };
    Find<QAbstractButton>("BitBtn6")->click();
    Deliver();
    EXPECT_EQ(camera.callsOf("SerialSend").size(), 2U);
    EXPECT_EQ(LogLines().size(), 1);
    EXPECT_EQ(pauses, std::vector<int>{100});
    EXPECT_EQ(messages.last(), QStringLiteral("串口忙"));
}

TEST_F(ConnectionTest, AnyOtherErrorIsShownTooAndNeverEscapes) {
    camera.onCall = [](const CameraCall&) { throw std::runtime_error("bad_alloc while sending"); };
    Click("BitBtn3");
    EXPECT_EQ(messages, QStringList{"bad_alloc while sending"});
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace parklane::test
