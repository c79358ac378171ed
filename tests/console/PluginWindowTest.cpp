// The window on a camera plugin that fails: the operator reads why, the window carries on, and
// "连接" brings the camera back in a new host.
#include "ConsoleFixture.h"
#include "camera/plugin/PluginCamera.h"
#include "console/MessageLog.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <signal.h>

namespace parklane::test {
namespace {

class PluginWindowTest : public ::testing::Test {
protected:
    void Open(const QString& config, std::chrono::milliseconds timeout = DefaultPluginCallTimeout,
              const char* plugin = TEST_PLUGIN_PATH) {
        ASSERT_TRUE(pictures.isValid());
        LinkOptions options;
        options.pluginHost = QStringLiteral(PLUGIN_HOST_PATH);
        options.pluginCallTimeout = timeout;
        LinkAddress address;
        address.kind = LinkAddress::Kind::Plugin;
        address.plugin = plugin;
        address.config = config.toStdString();
        session = std::make_unique<LaneSession>(LaneSession::Setup{
            .link = address, .linkOptions = options, .pictureDir = pictures.path()});
        camera = qobject_cast<PluginCamera*>(session->line());
        ASSERT_NE(camera, nullptr);
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        Click("BitBtn1");
        ASSERT_TRUE(session->connected()) << messages.join('\n').toStdString();
    }
    void Click(const char* name) {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 10000));
    }
    MessageLog* Log() const { return window->findChild<MessageLog*>(QStringLiteral("memMessage")); }

    QTemporaryDir pictures;
    std::unique_ptr<LaneSession> session;
    PluginCamera* camera = nullptr; // behind the session's line
    QStringList messages;
    std::unique_ptr<TfmVideoStream> window;
};

TEST_F(PluginWindowTest, APluginThatAbortsIsNamedAndConnectBringsItBack) {
    Open(QStringLiteral("abort@open_gate"));
    Click("BitBtn3"); // the standard car park: a gate frame through the plugin, which is fine
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The plugin passes the frame back from a thread of its own; once the echo is logged it has
    // been sent, so the abort below cannot take it with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log()->lineCount() >= 2; }));
    Click("rgpSystemType_0");
    Click("BitBtn3"); // the simple car park: the camera's own gate output, and the plugin aborts
    const QString ended = QStringLiteral("摄像机插件已退出: 信号 6 (SIGABRT)");
    EXPECT_EQ(messages, QStringList{ended});
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->status().state == LinkState::Lost; }));
    EXPECT_EQ(camera->status().reason, ended);
    // Every command says so until "连接" starts a new host; the window carries on meanwhile.
    Click("Button1");
    EXPECT_EQ(messages, (QStringList{ended, ended}));
    Click("rgpSystemType_1");
    Click("BitBtn1");
    EXPECT_TRUE(session->connected());
    EXPECT_EQ(camera->status().state, LinkState::Open);
    Click("Button3");
    EXPECT_EQ(messages.size(), 2);
    // Both frames that went out are in the log, the one refused is not; the echoes came back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log()->lineCount() >= 4; }));
    QTest::qWait(100);
    EXPECT_EQ(Log()->lineCount(), 4) << Log()->lines().join('\n').toStdString();
    EXPECT_EQ(Log()->lines().filter(QStringLiteral("接收 192.168.1.100: ")).size(), 2);
}

TEST_F(PluginWindowTest, APluginThatHangsCostsTheWindowOneTimeOut) {
    Open(QStringLiteral("hang@trigger"), std::chrono::seconds(2));
    Click("BitBtn2");
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("摄像机插件已退出: 调用 trigger 超过 2 秒没有应答")});
    EXPECT_TRUE(window->findChild<QLineEdit*>(QStringLiteral("edtPlate"))->text().isEmpty());
    Click("BitBtn1");
    EXPECT_EQ(camera->status().state, LinkState::Open);
}

// A host that dies with the camera's connection: "断开" succeeds, "连接" starts a new host, and a
// window whose host died again closes without a box.
TEST_F(PluginWindowTest, AfterTheHostIsKilledDisconnectAndCloseWork) {
    Open(QString());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 host = camera->hostPid();
        ASSERT_NE(host, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(host), SIGKILL), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return camera->status().state == LinkState::Lost; }));
        if (round == 0) {
            Click("BitBtn4");
            EXPECT_FALSE(session->connected());
            EXPECT_EQ(camera->status().state, LinkState::Closed);
            Click("BitBtn1");
            EXPECT_TRUE(session->connected());
            EXPECT_NE(camera->hostPid(), host);
        } else {
            window->close(); // closes once the connection is closed
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
            EXPECT_FALSE(session->connected());
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
}

// A stop signal ends the window even when the disconnect fails, and no box waits: the failure is
// handed back for the error output.
TEST_F(PluginWindowTest, AStopEndsTheWindowWhateverTheDisconnectSays) {
    Open(QStringLiteral("fail@disconnect"));
    std::optional<QString> failure;
    window->CloseForStop([&failure](const QString& text) { failure = text; });
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 10000));
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The reference camera takes 3 s over a recognition in its host: meanwhile the window repaints and
// takes a click at once, and the plate follows the answer.
TEST_F(PluginWindowTest, WhileThePluginTakesItsTimeOverARecognitionTheWindowStaysLive) {
    Open(QStringLiteral("car-interval=0,recognition-delay=3"), DefaultPluginCallTimeout,
         VIRTUAL_PLUGIN_PATH);
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("BitBtn2")),
                      Qt::LeftButton);
    ASSERT_TRUE(session->busy());

    QElapsedTimer waited;
    waited.start();
    auto* tick = window->findChild<QCheckBox*>(QStringLiteral("chkReadCard"));
    const qint64 shown = MillisecondsUntilTickedAndPainted(tick);
    ASSERT_GE(shown, 0);
    EXPECT_LT(shown, 100);
    EXPECT_TRUE(session->busy());            // the plugin has not answered yet
    QTest::mouseClick(tick, Qt::LeftButton); // no card polls meanwhile

    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 10000));
    EXPECT_GE(waited.elapsed(), 2000);
    auto* plate = window->findChild<QLineEdit*>(QStringLiteral("edtPlate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plate->text().isEmpty(); }, 10000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
} // namespace parklane::test
