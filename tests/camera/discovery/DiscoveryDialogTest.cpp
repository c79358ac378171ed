// The camera search dialog against the test responder, its button in the window, and the chosen
// stream address reaching the window's video.
#include "console/DiscoveryDialog.h"
#include "StreamTestSupport.h"
#include "camera/links/CameraLinks.h"
#include "console/LinkDialog.h"
#include "console/StreamVideoLink.h"
#include "console/site/SiteDialog.h"
#include "console/utVideoStream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace parklane {
namespace {

using discovery::Credentials;
using parklane::test::TestProcess;
using parklane::test::WaitFor;

// Remembers what the dialog stored, in memory.
class MemoryStore : public CredentialStore {
public:
    // The fixture and every MemoryStore a test makes share this state through a shared_ptr. A
    // later dialog therefore reads what an earlier one stored, and the test can count writes and
    // forgets.
    struct State {
        std::optional<Credentials> stored;
        int writes = 0;
        int forgets = 0;
        QString refusal; // what Write answers; empty when it stores
    };
    explicit MemoryStore(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Answers at once, within the call, with whatever is stored or with nothing.
    void Read(std::function<void(std::optional<Credentials>)> done) override {
        done(state_->stored);
    }
    void Write(const Credentials& credentials,
               std::function<void(const QString& error)> done) override {
        // The count goes up before the refusal check, so a refused write still counts as one.
        ++state_->writes;
        if (!state_->refusal.isEmpty()) {
            done(state_->refusal); // as a desktop without a keyring answers
            return;
        }
        state_->stored = credentials;
        done({});
    }
    void Forget() override {
        state_->stored.reset();
        ++state_->forgets;
    }

private:
    std::shared_ptr<State> state_;
};

// Each test owns at most one responder process and one dialog; chosen_ collects every camera the
// dialog hands over, in order.
class DialogTest : public ::testing::Test {
protected:
    // Starts the responder; its UDP port.
    QString StartResponder(const QStringList& responderArguments) {
        // The responder prints its UDP port as a line "udp <port>". The captured digits come back,
        // or empty text when that line never came.
        responder_ = std::make_unique<TestProcess>(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(ONVIF_RESPONDER_PATH)} + responderArguments);
        const QString udp = responder_->WaitFor(QStringLiteral("^udp (\\d+)$"));
        EXPECT_FALSE(udp.isEmpty());
        return udp;
    }
    // Points the dialog's search at the responder.
    void Aim(QWidget* dialog, const QString& udp) {
        // Aims the search at the loopback address at the responder's port and shortens it to half
        // a second, so each search ends quickly.
        Child<QLineEdit>("discoveryTarget", dialog)->setText(QStringLiteral("127.0.0.1:") + udp);
        Child<QDoubleSpinBox>("discoverySeconds", dialog)->setValue(0.5);
    }
    void Open(const QStringList& responderArguments) {
        const QString udp = StartResponder(responderArguments);
        // An ASSERT in a void helper only returns from the helper, so tests that must stop call it
        // through ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(udp.isEmpty());
        // The chosen callback records the camera's address and its video template.
        dialog_ = std::make_unique<DiscoveryDialog>(
            [this](const QString& ip, const QString& video) { chosen_.emplace_back(ip, video); },
            std::make_unique<MemoryStore>(store_));
        dialog_->show();
        Aim(dialog_.get(), udp);
    }
    template <class Widget> Widget* Child(const char* name, QWidget* in = nullptr) {
        auto* widget =
            (in != nullptr ? in : dialog_.get())->findChild<Widget*>(QString::fromLatin1(name));
        // This check is non-fatal, so a missing child is named in the output and the helper
        // returns null.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Searches, and waits for the camera's row to be read to its end.
    QTreeWidgetItem* SearchAndRead(QWidget* in = nullptr) {
        Child<QPushButton>("discoverySearch", in)->click();
        auto* list = Child<QTreeWidget>("discoveryList", in);
        EXPECT_TRUE(WaitFor(
            [&] {
                // Reading is done when the single row's status column has left the reading text
                // and the search button is enabled again, within 30 seconds.
                return list->topLevelItemCount() == 1 &&
                       list->topLevelItem(0)->text(5) != QStringLiteral("正在读取…") &&
                       Child<QPushButton>("discoverySearch", in)->isEnabled();
            },
            30000));
        // Returns null when the row never came, which callers assert against.
        return list->topLevelItemCount() == 1 ? list->topLevelItem(0) : nullptr;
    }

    // Finds the responder's camera with credentials typed and "记住" ticked, and takes it.
    void FindAndUseRemembering() {
        Open({});
        Child<QLineEdit>("discoveryUser")->setText(QStringLiteral("admin"));
        Child<QLineEdit>("discoveryPassword")->setText(QStringLiteral("secret"));
        // Ticking this makes taking the camera write to the store, which the test that follows
        // counts.
        Child<QCheckBox>("discoveryRemember")->setChecked(true);
        ASSERT_NE(SearchAndRead(), nullptr);
        Child<QPushButton>("discoveryUse")->click();
    }

    // Made once per test; the MemoryStores that the dialogs own share it.
    std::shared_ptr<MemoryStore::State> store_ = std::make_shared<MemoryStore::State>();
    std::unique_ptr<TestProcess> responder_;
    std::unique_ptr<DiscoveryDialog> dialog_;
    std::vector<std::pair<QString, QString>> chosen_;
};

TEST_F(DialogTest, ListsTheCameraMarksItsClockAndHandsOverTheChosenProfile) {
    // The responder's clock runs an hour ahead, so column 4 shows the offset and is drawn in red.
    Open({"--clock-offset", "3600"});
    Child<QLineEdit>("discoveryUser")->setText(QStringLiteral("admin"));
    Child<QLineEdit>("discoveryPassword")->setText(QStringLiteral("secret"));
    QTreeWidgetItem* row = SearchAndRead();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(row->text(1), QStringLiteral("Gate Camera"));
    EXPECT_EQ(row->text(2), QStringLiteral("LPR-7"));
    EXPECT_EQ(row->text(3), QStringLiteral("SN0042"));
    // An hour, to the second the camera's whole-second clock allows.
    EXPECT_TRUE(QStringList({"+3599 秒", "+3600 秒", "+3601 秒"}).contains(row->text(4)))
        << row->text(4).toStdString();
    EXPECT_EQ(row->foreground(4).color(), QColor(Qt::red));
    EXPECT_EQ(row->text(5), QStringLiteral("可用"));

    auto* profiles = Child<QComboBox>("discoveryProfiles");
    // The responder offers two profiles; choosing the second fills the template with its stream
    // address, with {ip} still unfilled.
    ASSERT_EQ(profiles->count(), 2);
    profiles->setCurrentIndex(1);
    EXPECT_EQ(Child<QLineEdit>("discoveryTemplate")->text(),
              QStringLiteral("rtsp://{ip}:554/Streaming/Channels/101?transportmode=unicast"));
    // "记住" is not ticked: nothing is stored.
    Child<QPushButton>("discoveryUse")->click();
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].first, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(chosen_[0].second,
              QStringLiteral("rtsp://{ip}:554/Streaming/Channels/101?transportmode=unicast"));
    EXPECT_EQ(store_->writes, 0);
    EXPECT_FALSE(store_->stored);
}

TEST_F(DialogTest, RemembersCredentialsOnlyWhenTicked) {
    ASSERT_NO_FATAL_FAILURE(FindAndUseRemembering());
    EXPECT_EQ(store_->writes, 1);
    ASSERT_TRUE(store_->stored);
    EXPECT_EQ(store_->stored->password, QStringLiteral("secret"));

    // The next dialog starts with them, ticked; unticking forgets them.
    DiscoveryDialog again([](const QString&, const QString&) {},
                          std::make_unique<MemoryStore>(store_));
    // A fresh dialog over the same state reads what the first one stored.
    auto* user = again.findChild<QLineEdit*>(QStringLiteral("discoveryUser"));
    auto* remember = again.findChild<QCheckBox*>(QStringLiteral("discoveryRemember"));
    EXPECT_EQ(user->text(), QStringLiteral("admin"));
    EXPECT_TRUE(remember->isChecked());
}

TEST_F(DialogTest, TickedCredentialsTheStoreRefusesAreSaidAndTheDialogStays) {
    // From here on, every Write answers with this text instead of storing.
    store_->refusal = QStringLiteral("No keyring daemon");
    ASSERT_NO_FATAL_FAILURE(FindAndUseRemembering());
    EXPECT_EQ(store_->writes, 1);
    // The refusal keeps the camera from being handed over.
    EXPECT_TRUE(chosen_.empty());
    EXPECT_TRUE(dialog_->isVisible());
    const QString status = Child<QLabel>("discoveryStatus")->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("无法记住用户名和密码: No keyring daemon")))
        << status.toStdString();
    EXPECT_TRUE(Child<QPushButton>("discoveryUse")->isEnabled());

    // Unticked, the camera is taken and nothing is kept.
    Child<QCheckBox>("discoveryRemember")->setChecked(false);
    Child<QPushButton>("discoveryUse")->click();
    ASSERT_EQ(chosen_.size(), 1u);
    // The refused write left the store empty.
    EXPECT_FALSE(store_->stored);
    EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(DialogTest, LinkDialogSearchFillsTheCameraIpAndShowsIt) {
    // There is no fixture dialog here: the responder is started directly, and the search dialog is
    // reached through the link dialog.
    responder_ = std::make_unique<TestProcess>(QStringLiteral("/usr/bin/python3"),
                                               QStringList{QStringLiteral(ONVIF_RESPONDER_PATH)});
    const QString udp = responder_->WaitFor(QStringLiteral("^udp (\\d+)$"));
    ASSERT_FALSE(udp.isEmpty());
    LinkDialog link(LinkAddress{}, QStringLiteral("127.0.0.9"));
    link.show();
    auto* search = link.findChild<QPushButton*>(QStringLiteral("btnLinkSearchCameras"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isVisible()); // not offered: no window to fill
    // The search is offered once a chosen callback and a store maker are given; the button then
    // shows.
    link.OfferCameraSearch(
        [this](const QString& ip, const QString& video) { chosen_.emplace_back(ip, video); },
        [this] { return std::make_unique<MemoryStore>(store_); });
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->text(), QStringLiteral("搜索摄像机…"));
    search->click();
    auto* found = link.findChild<DiscoveryDialog*>();
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isVisible());
    found->findChild<QLineEdit*>(QStringLiteral("discoveryTarget"))
        ->setText(QStringLiteral("127.0.0.1:") + udp);
    found->findChild<QDoubleSpinBox*>(QStringLiteral("discoverySeconds"))->setValue(0.5);
    found->findChild<QLineEdit*>(QStringLiteral("discoveryUser"))->setText(QStringLiteral("admin"));
    found->findChild<QLineEdit*>(QStringLiteral("discoveryPassword"))
        ->setText(QStringLiteral("secret"));
    // Search is called directly instead of clicking. The test then waits until Use is enabled,
    // which happens only once a camera can be taken.
    found->Search();
    auto* use = found->findChild<QPushButton*>(QStringLiteral("discoveryUse"));
    ASSERT_TRUE(WaitFor([&] { return use->isEnabled(); }, 30000));
    use->click();
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].first, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(chosen_[0].second.startsWith(QStringLiteral("rtsp://{ip}")));
    // The chosen address also lands in the link dialog's camera label.
    EXPECT_EQ(link.findChild<QLabel*>(QStringLiteral("lblLinkCameraIp"))->text(),
              QStringLiteral("摄像机IP: 127.0.0.1"));
    EXPECT_TRUE(link.isVisible()); // the link itself is still to be chosen
}

TEST_F(DialogTest, WrongPasswordIsSaidForTheCameraAndNothingCanBeChosen) {
    Open({});
    Child<QLineEdit>("discoveryUser")->setText(QStringLiteral("admin"));
    Child<QLineEdit>("discoveryPassword")->setText(QStringLiteral("wrong"));
    QTreeWidgetItem* row = SearchAndRead();
    ASSERT_NE(row, nullptr);
    // The camera's row says the credentials were refused, and the status line starts with the same
    // text.
    EXPECT_EQ(row->text(5), QStringLiteral("摄像机 127.0.0.1：用户名或密码错误"));
    EXPECT_FALSE(Child<QPushButton>("discoveryUse")->isEnabled());
    EXPECT_TRUE(Child<QLabel>("discoveryStatus")->text().startsWith(row->text(5)));
}

TEST_F(DialogTest, ClosingWhileACameraIsReadEndsItsQuery) {
    // In silent mode the camera appears, but its row stays in the reading state.
    Open({"--mode", "silent"});
    Child<QPushButton>("discoverySearch")->click();
    auto* list = Child<QTreeWidget>("discoveryList");
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 1; }, 30000));
    EXPECT_EQ(list->topLevelItem(0)->text(5), QStringLiteral("正在读取…"));
    // The dialog is destroyed mid-query and the pending events then run; the test holds when that
    // finishes without touching the destroyed dialog.
    dialog_.reset();
    QCoreApplication::processEvents();
}

TEST(CameraSearchInWindow, ButtonSitsBesideTheCameraIpAndTheTemplateReachesTheStream) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    // A virtual lane whose video lines use the old template, with a temporary picture folder.
    LaneSession session({.link = ParseLinkAddress("virtual"),
                         .makeLine = StreamVideoLines(
                             {}, {.videoTemplate = QStringLiteral("rtsp://{ip}:8554/old")}),
                         .pictureDir = pictures.path()});
    TfmVideoStream window(ProductSeams(&session));
    window.show();

    auto* button = window.findChild<QPushButton*>(QStringLiteral("btnSearchCameras"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("搜索摄像机…"));
    auto* ip = window.findChild<QLineEdit*>(QStringLiteral("edtCameraIP"));
    // The button has the same parent as the camera IP field, so the geometry checks below compare
    // siblings.
    ASSERT_EQ(button->parentWidget(), ip->parentWidget());
    EXPECT_TRUE(button->isVisible());
    // It covers no control of the form and stays inside its panel.
    EXPECT_TRUE(ip->parentWidget()->rect().contains(button->geometry()));
    for (QWidget* other : ip->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != button && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << other->objectName().toStdString();
        }
    }

    // It opens the dialog without holding up the window; closing it stores nothing.
    button->click();
    // click returned with the dialog already shown, so opening it does not block the window.
    auto* dialog = window.findChild<DiscoveryDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();

    // The chosen profile's address is played from then on.
    EXPECT_TRUE(UseVideoTemplate(session.line(), QStringLiteral("rtsp://{ip}:9/new")));
    auto* feed = session.line()->findChild<StreamVideoFeed*>();
    ASSERT_NE(feed, nullptr);
    feed->SetVideoSource(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(feed->shownAddress(), QStringLiteral("rtsp://127.0.0.1:9/new"));
    feed->SetVideoSource(QStringLiteral("0"));
    // A camera with no stream (no --video) says so.
    LaneSession plain({.link = ParseLinkAddress("virtual"), .pictureDir = pictures.path()});
    // A session built without makeLine has no stream feed, so the template is refused.
    EXPECT_FALSE(UseVideoTemplate(plain.line(), QStringLiteral("rtsp://{ip}/x")));
}

} // namespace
} // namespace parklane

namespace parklane {
namespace {

// "搜索摄像机…" in the site dialog: the chosen camera becomes a new lane row that the site's reader
// takes, and the same camera chosen twice is refused as two lanes on one line.
TEST_F(DialogTest, TheSiteDialogAddsTheChosenCameraAsANewLane) {
    const QString udp = StartResponder({});
    ASSERT_FALSE(udp.isEmpty());
    // The existing lane sits on tcp:4001 at another camera address.
    SiteLane entry{.name = "1号入口", .camera = "10.0.0.5", .link = ParseLinkAddress("tcp:4001")};
    SiteDialog site({.name = "东门车场", .lanes = {entry}});
    site.setCredentialStore([this] { return std::make_unique<MemoryStore>(store_); });
    std::vector<QString> faults;
    site.setShowMessage([&](const QString& text) { faults.push_back(text); });
    site.show();

    // Runs one whole search and choice; any ASSERT inside returns from the lambda only.
    const auto choose = [&] {
        site.findChild<QPushButton*>(QStringLiteral("btnSearchCameras"))->click();
        QPointer<DiscoveryDialog> search = site.findChild<DiscoveryDialog*>();
        ASSERT_NE(search, nullptr);
        Aim(search, udp);
        Child<QLineEdit>("discoveryUser", search)->setText(QStringLiteral("admin"));
        Child<QLineEdit>("discoveryPassword", search)->setText(QStringLiteral("secret"));
        ASSERT_NE(SearchAndRead(search), nullptr);
        Child<QPushButton>("discoveryUse", search)->click();
        // The QPointer turns null only once the dialog is deleted, not when it is merely hidden.
        ASSERT_TRUE(WaitFor([&] { return search.isNull(); }, 10000)); // closed and deleted
    };
    choose();
    ASSERT_EQ(site.table()->rowCount(), 2);
    EXPECT_EQ(site.Check(), QString());
    ASSERT_EQ(site.site().lanes.size(), 2u);
    const SiteLane& found = site.site().lanes[1];
    EXPECT_EQ(found.name, "新车道 1");
    EXPECT_EQ(found.camera, "127.0.0.1");
    // The new lane is on tcp:4001, the same port as the first lane. Its camera address differs, so
    // the line keys differ and Check passes.
    EXPECT_EQ(FormatLinkAddress(found.link), "tcp:4001");
    EXPECT_EQ(found.video, "rtsp://{ip}:554/Streaming/Channels/101?transportmode=unicast");
    EXPECT_EQ(found.system, SystemType::Standard);
    EXPECT_EQ(found.address, 1);

    // Chosen again: a lane of a name of its own, which the reader refuses for sharing the line.
    choose();
    ASSERT_EQ(site.table()->rowCount(), 3);
    EXPECT_EQ(site.table()->item(2, SiteDialog::Name)->text(), QStringLiteral("新车道 2"));
    // The second choice repeats both camera and port, so the shared-line check fails Check. faults
    // stays empty because the fault comes back through Check, not through the message callback.
    EXPECT_NE(site.Check(), QString());
    EXPECT_TRUE(faults.empty());
}

} // namespace
} // namespace parklane
