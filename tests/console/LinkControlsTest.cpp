// The link in the window: the status bar's texts, the "连接方式" entry beside the form, the dialog
// that changes the link, and the remembered choice (in a settings file of the test's own).
#include "console/LinkControls.h"
#include "camera/links/CameraLinks.h"
#include "camera/plugin/PluginCamera.h"
#include "console/ConsoleSeams.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace parklane::test {
namespace {

// Polls the predicate every 10 ms through QTest::qWait, which runs the event loop so queued
// signals and timers are delivered between checks. It gives up after ms milliseconds (5000 by
// default). It then checks the predicate once more, so a condition that becomes true right at the
// deadline still counts as met.
template <typename Pred> bool WaitUntil(Pred pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QTest::qWait(10);
    }
    return pred();
}

// Checks each link state against the exact status text. Byte counts appear only when counts is
// set, and in these cases only in the Open state. For example, received 1234 reads as "1,234 B". A
// retry 1500 ms after now reads as "2 秒后".
TEST(LinkStatusTextTest, ShowsTheLinkItsStateAndItsCounts) {
    // A fixed clock makes the countdown to retryAt deterministic instead of depending on when the
    // test runs.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    LinkStatus virtualCamera;
    virtualCamera.link = QStringLiteral("虚拟摄像机");
    virtualCamera.state = LinkState::Open;

    LinkStatus tcp;
    tcp.link = QStringLiteral("TCP 192.168.1.100:4001");
    tcp.counts = true;
    tcp.state = LinkState::Open;
    tcp.received = 1234;
    tcp.sent = 56;
    // The copies keep the link text and counts, so each case differs from the TCP case in exactly
    // one field.
    LinkStatus stalled = tcp;
    stalled.stalled = true;
    LinkStatus connecting = tcp;
    connecting.state = LinkState::Connecting;

    LinkStatus serial;
    serial.link = QStringLiteral("串口 /dev/ttyUSB0 9600 8N1");
    serial.counts = true;
    serial.state = LinkState::Reconnecting;
    serial.reason = QStringLiteral("串口已断开（线路挂断或适配器被拔出）");
    serial.attempt = 3;
    serial.retryAt = now.addMSecs(1500);
    LinkStatus trying = serial;
    // With no retry time set, the text says it is reconnecting now instead of counting down.
    trying.retryAt = {};
    LinkStatus refused = serial;
    // Closed shows "未连接：" followed by the reason, and no counts even though counts is still true
    // from the serial case it copies.
    refused.state = LinkState::Closed;
    refused.reason = QStringLiteral("无法打开串口 /dev/ttyUSB0: 没有权限");

    const struct {
        LinkStatus status;
        const char* text;
    } cases[] = {
        {virtualCamera, "虚拟摄像机 · 已连接"},
        {tcp, "TCP 192.168.1.100:4001 · 已连接 · 收 1,234 B / 发 56 B"},
        {stalled,
         "TCP 192.168.1.100:4001 · 已连接 · 发送受阻（数据 2 秒未能发出） · 收 1,234 B / 发 56 B"},
        {connecting, "TCP 192.168.1.100:4001 · 正在连接…"},
        {serial, "串口 /dev/ttyUSB0 9600 8N1 · 已断开，2 秒后重连 (第 3 次) · "
                 "串口已断开（线路挂断或适配器被拔出）"},
        {trying, "串口 /dev/ttyUSB0 9600 8N1 · 已断开，正在重连 (第 3 次) · "
                 "串口已断开（线路挂断或适配器被拔出）"},
        {refused, "串口 /dev/ttyUSB0 9600 8N1 · 未连接：无法打开串口 /dev/ttyUSB0: 没有权限"},
    };
    // Each expected text is UTF-8, so it is converted with fromUtf8 before being compared with the
    // QString result.
    for (const auto& c : cases) {
        EXPECT_EQ(LinkStatusText(c.status, now), QString::fromUtf8(c.text));
    }
}

// Each test gets a fresh temporary folder. That folder holds the session's pictures and the
// settings file, so stored link choices never leak between tests or into real settings.
class LinkControlsTest : public ::testing::Test {
protected:
    std::unique_ptr<LaneSession> MakeSession(const LinkAddress& address) {
        return std::make_unique<LaneSession>(
            LaneSession::Setup{.link = address, .pictureDir = dir.path()});
    }
    // The message seam records the text and calls closed at once, so no modal box blocks the test.
    // Tests later assert that messages stayed empty.
    std::unique_ptr<TfmVideoStream> MakeWindow(LaneSession& session) {
        ConsoleSeams seams;
        seams.session = &session;
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        return std::make_unique<TfmVideoStream>(std::move(seams));
    }
    // Clicks by object name, then waits until the session is no longer busy, so the next step sees
    // the result of the click.
    static void Click(QWidget& window, LaneSession& session, const char* name) {
        QTest::mouseClick(window.findChild<QAbstractButton*>(name), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !session.busy(); }));
    }
    // Builds a new QSettings on the same ini file on each call, so a fresh object can read back
    // what another one wrote.
    QSettings Settings() { return QSettings(dir.filePath("parklane.ini"), QSettings::IniFormat); }

    QTemporaryDir dir;
    QStringList messages;
};

// Builds one window without the link controls and one with them, then compares where the form's
// controls sit in each.
TEST_F(LinkControlsTest, TheEntryAndTheStatusBarNeitherMoveNorCoverTheForm) {
    auto plainSession = MakeSession(LinkAddress{});
    auto plain = MakeWindow(*plainSession);
    plain->show();
    auto session = MakeSession(LinkAddress{});
    auto window = MakeWindow(*session);
    QSettings settings = Settings();
    // Passing the settings object lets the controls load and store the chosen link; the plugin
    // test passes nullptr instead.
    InstallLinkControls(*window, *session, &settings);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    auto* entry = window->findChild<QToolButton*>("btnLinkChoice");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("连接方式"));
    EXPECT_TRUE(entry->isVisible());
    // The status bar's rectangle in window coordinates, to test each form control against it for
    // overlap.
    const QRect bar(window->statusBar()->mapTo(window.get(), QPoint()),
                    window->statusBar()->size());
    int compared = 0;
    // Only named, visible controls are compared, and Qt's internal "qt_" children are skipped.
    // Each one must exist by the same name in the other window, at the same place and size, clear
    // of the status bar.
    for (QWidget* control : plain->centralWidget()->findChildren<QWidget*>()) {
        if (control->objectName().isEmpty() || !control->isVisible() ||
            control->objectName().startsWith("qt_")) {
            continue;
        }
        auto* same = window->findChild<QWidget*>(control->objectName());
        ASSERT_NE(same, nullptr) << control->objectName().toStdString();
        const QRect was(control->mapTo(plain.get(), QPoint()), control->size());
        const QRect is(same->mapTo(window.get(), QPoint()), same->size());
        EXPECT_EQ(is, was) << control->objectName().toStdString();
        EXPECT_FALSE(is.intersects(bar)) << control->objectName().toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 20); // the form's controls were all looked at
    // A default LinkAddress is the virtual camera, and before any connect the status says it is
    // not connected.
    EXPECT_EQ(window->findChild<QLabel*>("lblLinkStatus")->text(),
              QStringLiteral("虚拟摄像机 · 未连接"));
}

// Choosing a link never dials: while connected, a box that does not wait asks first; the
// connection is closed, the status bar names the address "连接" will use, and "连接" connects.
TEST_F(LinkControlsTest, TheDialogChangesTheLinkOnlyAfterAskingAndNeverDialsByItself) {
    QTcpServer lane; // a serial device server on loopback
    // Port 0 lets the system pick a free port; serverPort() then gives the port the dialog must
    // dial.
    ASSERT_TRUE(lane.listen(QHostAddress::LocalHost, 0));
    auto session = MakeSession(LinkAddress{});
    LaneSession& camera = *session;
    auto window = MakeWindow(camera);
    QSettings settings = Settings();
    InstallLinkControls(*window, camera, &settings);
    window->show();
    // The camera address edit also feeds the host of a TCP link's status text, as the checks
    // further down show.
    auto* ip = window->findChild<QLineEdit*>("edtCameraIP");
    ip->setText("127.0.0.1");
    // BitBtn1 is the "连接" button; it connects over the current virtual link.
    Click(*window, camera, "BitBtn1");
    ASSERT_TRUE(camera.connected());
    auto* status = window->findChild<QLabel*>("lblLinkStatus");
    EXPECT_EQ(status->text(), QStringLiteral("虚拟摄像机 · 已连接"));

    // Opens the dialog through the action, fills it and accepts it. It then waits until the
    // QPointer goes null, that is until the dialog has been deleted, and the session is idle.
    const auto choose = [&](const std::function<void(LinkDialog&)>& fill) {
        window->findChild<QAction*>("actLinkChoice")->trigger();
        QPointer<LinkDialog> dialog = window->findChild<LinkDialog*>();
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        dialog->accept();
        // The dialog is gone before any confirmation is answered, so the link is still unchanged
        // right after choose returns.
        ASSERT_TRUE(WaitUntil([&] { return dialog.isNull() && !camera.busy(); }));
    };
    // Finds the confirmation box, checks that it names the TCP port the new link would use, clicks
    // the given button and waits until the box is deleted.
    const auto answer = [&](const char* button) {
        QPointer<QMessageBox> ask = window->findChild<QMessageBox*>("msgLinkChange");
        ASSERT_NE(ask, nullptr);
        EXPECT_TRUE(ask->isVisible());
        EXPECT_TRUE(
            ask->text().contains(QStringLiteral("TCP 串口服务器 端口 %1").arg(lane.serverPort())))
            << ask->text().toStdString();
        QTest::mouseClick(ask->findChild<QAbstractButton*>(button), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return ask.isNull() && !camera.busy(); }));
    };
    const auto tcp = [&](LinkDialog& dialog) {
        dialog.findChild<QRadioButton*>("rbLinkTcp")->setChecked(true);
        dialog.findChild<QSpinBox*>("spnLinkPort")->setValue(lane.serverPort());
    };

    // A junk baud keeps the dialog open with the accepted range, and changes nothing.
    window->findChild<QAction*>("actLinkChoice")->trigger();
    auto* dialog = window->findChild<LinkDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("rbLinkVirtual")->isChecked());
    dialog->findChild<QRadioButton*>("rbLinkSerial")->setChecked(true);
    dialog->findChild<QComboBox*>("cmbxLinkDevice")->setEditText("/dev/ttyUSB0");
    // The baud holds letters instead of digits, so it cannot be read as a number.
    dialog->findChild<QComboBox*>("cmbxLinkBaud")->setEditText("96OO");
    dialog->accept();
    // Accept refuses invalid input: the dialog stays visible and its error label quotes the
    // accepted baud range, while the session keeps its link.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblLinkError")->text().contains("1 to 4000000"));
    EXPECT_EQ(camera.address().kind, LinkAddress::Kind::Virtual);
    // Rejecting closes this dialog, so the next findChild for LinkDialog inside choose finds the
    // new one.
    dialog->reject();

    // Answered no: the link and the connection stay, nothing is stored.
    choose(tcp);
    EXPECT_EQ(camera.address().kind, LinkAddress::Kind::Virtual);
    EXPECT_TRUE(camera.connected());
    answer("btnLinkChangeNo");
    EXPECT_EQ(camera.address().kind, LinkAddress::Kind::Virtual);
    EXPECT_TRUE(camera.connected());
    // Declining stores nothing, so the settings file still holds no link choice.
    EXPECT_FALSE(LoadLinkChoice(settings).has_value());

    // Answered yes: disconnected, the link changed, and nothing dialled.
    choose(tcp);
    answer("btnLinkChangeYes");
    // Agreeing ends the connection before the link changes, and the new link stays Closed until
    // someone presses "连接".
    EXPECT_FALSE(camera.connected());
    EXPECT_EQ(camera.address().kind, LinkAddress::Kind::Tcp);
    EXPECT_EQ(camera.address().port, lane.serverPort());
    EXPECT_EQ(camera.linkStatus().state, LinkState::Closed);
    const QString port = QString::number(lane.serverPort());
    // The status names the host from the camera address edit and updates as that edit changes,
    // without redialling.
    EXPECT_EQ(status->text(), QStringLiteral("TCP 127.0.0.1:%1 · 未连接").arg(port));
    ip->setText("localhost");
    EXPECT_EQ(status->text(), QStringLiteral("TCP localhost:%1 · 未连接").arg(port));
    ip->setText("127.0.0.1");
    QTest::qWait(300); // nothing may dial meanwhile
    EXPECT_FALSE(lane.hasPendingConnections());
    EXPECT_EQ(camera.linkStatus().state, LinkState::Closed);

    // "连接" connects on the new link.
    Click(*window, camera, "BitBtn1");
    EXPECT_TRUE(camera.connected());
    // The server receiving a pending connection proves the session dialled the new TCP link.
    ASSERT_TRUE(WaitUntil([&] { return lane.hasPendingConnections(); }));
    // A fresh TCP connection shows zero bytes in each direction.
    const QString open = QStringLiteral("TCP 127.0.0.1:%1 · 已连接 · 收 0 B / 发 0 B").arg(port);
    EXPECT_TRUE(WaitUntil([&] { return status->text() == open; })) << status->text().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Remembered for the next run.
    const std::optional<LinkAddress> stored = LoadLinkChoice(settings);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, camera.address());
    // Read through a fresh QSettings object: the stored text holds the kind and port but not the
    // host, which comes from the address edit.
    EXPECT_EQ(Settings().value("link/address").toString(), QStringLiteral("tcp:%1").arg(port));

    // Not connected, a link is changed without a question.
    Click(*window, camera, "BitBtn4");
    choose([](LinkDialog& d) { d.findChild<QRadioButton*>("rbLinkVirtual")->setChecked(true); });
    EXPECT_EQ(window->findChild<QMessageBox*>("msgLinkChange"), nullptr);
    EXPECT_EQ(camera.address().kind, LinkAddress::Kind::Virtual);
    EXPECT_EQ(status->text(), QStringLiteral("虚拟摄像机 · 未连接"));
}

TEST_F(LinkControlsTest, TheDialogChoosesAPluginWithItsSettings) {
    // The text after the library path, following a comma, is the plugin's configuration string.
    auto session = MakeSession(ParseLinkAddress("plugin:/opt/cam/old.so,log=/tmp"));
    LaneSession& camera = *session;
    auto window = MakeWindow(camera);
    // Without a settings object, nothing about the chosen link is stored.
    InstallLinkControls(*window, camera, nullptr);
    window->findChild<QAction*>("actLinkChoice")->trigger();
    auto* dialog = window->findChild<LinkDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The current plugin link is shown as it is.
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("rbLinkPlugin")->isChecked());
    auto* path = dialog->findChild<QLineEdit*>("edtLinkPlugin");
    auto* config = dialog->findChild<QLineEdit*>("edtLinkPluginConfig");
    EXPECT_EQ(path->text(), QStringLiteral("/opt/cam/old.so"));
    EXPECT_EQ(config->text(), QStringLiteral("log=/tmp"));

    const struct {
        const char* path;
        const char* config;
        const char* error; // empty when accepted
        const char* address;
    } cases[] = {
        {"", "", "names no plugin library", ""},
        {"/opt/cam,v2/cam.so", "", "逗号", ""},
        {"/opt/cam/new.so", "licence=/etc/cam/licence,level=2", "",
         "plugin:/opt/cam/new.so,licence=/etc/cam/licence,level=2"},
    };
    // All cases reuse one dialog. A refused accept keeps it open for the next case, and only the
    // last case is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        path->setText(QString::fromUtf8(c.path));
        config->setText(QString::fromUtf8(c.config));
        dialog->accept();
        ASSERT_TRUE(WaitUntil([&] { return !camera.busy(); }));
        const QString error = dialog->findChild<QLabel*>("lblLinkError")->text();
        // An empty error string marks a case that must be accepted.
        if (*c.error != '\0') {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
            // A refused plugin choice leaves the session on the old plugin link with its old
            // configuration.
            EXPECT_EQ(FormatLinkAddress(camera.address()), "plugin:/opt/cam/old.so,log=/tmp");
        } else {
            EXPECT_EQ(FormatLinkAddress(camera.address()), c.address) << error.toStdString();
        }
    }
}

TEST_F(LinkControlsTest, AStoredChoiceThatNoLongerReadsCountsAsNone) {
    QSettings settings = Settings();
    EXPECT_FALSE(LoadLinkChoice(settings).has_value());
    // A stored value that no longer parses, here a serial link with a junk baud, is treated as no
    // stored choice at all.
    settings.setValue("link/address", "serial:/dev/ttyUSB0,fast");
    EXPECT_FALSE(LoadLinkChoice(settings).has_value());
    // Saving and loading round-trips the address, including baud and framing.
    SaveLinkChoice(settings, ParseLinkAddress("serial:/dev/ttyUSB0,115200,7E1"));
    EXPECT_EQ(FormatLinkAddress(*LoadLinkChoice(settings)), "serial:/dev/ttyUSB0,115200,7E1");
}

} // namespace
} // namespace parklane::test

namespace parklane::test {
namespace {

// A temporary folder stands in for the device folder: a by-id subfolder holds relative symlinks to
// device files beside it.
TEST(LinkDialogListsTest, UsbAdaptersAreOfferedByTheirStableNames) {
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    QDir(dev.path()).mkdir(QStringLiteral("by-id"));
    const QString adapter = dev.filePath(QStringLiteral("ttyUSB7"));
    // An empty file is enough for the symlink to resolve to an existing device.
    QFile(adapter).open(QIODevice::WriteOnly);
    const QString byId = dev.filePath(QStringLiteral("by-id"));
    const QString name = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A10K-if00-port0");
    // The relative target "../ttyUSB7" resolves from the by-id folder to the adapter file created
    // above.
    ASSERT_TRUE(QFile::link(QStringLiteral("../ttyUSB7"), name));
    // An adapter unplugged while its link lingers is not offered.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../ttyUSB9"), byId + QStringLiteral("/usb-gone-port0")));

    // Only links whose targets exist are offered, and each one is keyed by its stable by-id path.
    const QList<LinkDialog::PortChoice> choices = LinkDialog::SerialPortChoices(byId);
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_EQ(choices[0].device, name);
    // The label shows the stable name followed by the resolved device path in parentheses.
    EXPECT_EQ(choices[0].label, name + QStringLiteral(" (") + adapter + QStringLiteral(")"));
    for (const LinkDialog::PortChoice& choice : choices) {
        EXPECT_FALSE(choice.device.contains(QStringLiteral("usb-gone")));
        EXPECT_NE(choice.device, adapter); // listed once, under its stable name
    }
    // Missing folder (no USB adapter plugged in): only the ports the system knows.
    for (const LinkDialog::PortChoice& choice :
         LinkDialog::SerialPortChoices(dev.filePath(QStringLiteral("none")))) {
        EXPECT_FALSE(choice.device.startsWith(dev.path()));
    }

    // The stable name is what the chosen link dials.
    LinkDialog dialog(LinkAddress{}, QStringLiteral("127.0.0.1"));
    // Each device entry keeps its path as item data, which is why findData locates it.
    dialog.ListPorts(byId);
    dialog.findChild<QRadioButton*>("rbLinkSerial")->setChecked(true);
    auto* device = dialog.findChild<QComboBox*>("cmbxLinkDevice");
    ASSERT_GE(device->findData(name), 0);
    device->setCurrentIndex(device->findData(name));
    dialog.accept();
    // Choosing only the device leaves the dialog's default of 9600 baud and 8N1.
    EXPECT_EQ(FormatLinkAddress(dialog.address()), "serial:" + name.toStdString() + ",9600,8N1");
}

TEST(LinkDialogListsTest, InstalledPluginsAreListedAndChoosingOneFillsThePath) {
    QTemporaryDir build, package;
    ASSERT_TRUE(build.isValid() && package.isValid());
    // The same library name sits in both folders, and the README has no .so suffix.
    for (const QString& file : {build.filePath(QStringLiteral("parklane-virtual-camera.so")),
                                package.filePath(QStringLiteral("parklane-virtual-camera.so")),
                                package.filePath(QStringLiteral("maker-camera.so")),
                                package.filePath(QStringLiteral("README"))}) {
        QFile(file).open(QIODevice::WriteOnly);
    }
    const QStringList folders = {build.path(), package.path(),
                                 build.filePath(QStringLiteral("gone"))};
    // The list follows folder order rather than name order. A name already found in an earlier
    // folder is skipped, as are files without the suffix and missing folders.
    EXPECT_EQ(InstalledPlugins(folders),
              (QStringList{build.filePath(QStringLiteral("parklane-virtual-camera.so")),
                           package.filePath(QStringLiteral("maker-camera.so"))}));

    LinkDialog dialog(LinkAddress{}, QStringLiteral("127.0.0.1"));
    dialog.ListPlugins(folders);
    auto* installed = dialog.findChild<QComboBox*>("cmbxLinkInstalledPlugin");
    ASSERT_NE(installed, nullptr);
    ASSERT_EQ(installed->count(), 2);
    // Items show the library's base name without its folder and suffix.
    EXPECT_EQ(installed->itemText(0), QStringLiteral("parklane-virtual-camera"));
    // Nothing is preselected, so listing alone never changes the plugin path.
    EXPECT_EQ(installed->currentIndex(), -1);
    dialog.findChild<QRadioButton*>("rbLinkPlugin")->setChecked(true);
    installed->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which QComboBox only emits on user choice, so the
    // test emits it to fill the path field.
    emit installed->activated(1);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtLinkPlugin")->text(),
              package.filePath(QStringLiteral("maker-camera.so")));

    // Relisting with no folder that exists empties the list, disables the box and shows the
    // placeholder instead.
    dialog.ListPlugins({build.filePath(QStringLiteral("gone"))});
    EXPECT_FALSE(installed->isEnabled());
    EXPECT_EQ(installed->placeholderText(), QStringLiteral("没有已安装的插件"));
}

} // namespace
} // namespace parklane::test
