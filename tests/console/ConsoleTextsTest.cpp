// The console's own texts in both languages: the English console walked window by window for any
// text a user reads that is still Chinese, and the Chinese console's texts as they have always
// been, Qt's socket errors in Chinese too.
#include "ConsoleFixture.h"
#include "InstalledLanguage.h"

#include "checks/ui/ChecklistPanel.h"
#include "console/JournalControls.h"
#include "console/LaneTimeline.h"
#include "console/LinkControls.h"
#include "console/LinkDialog.h"
#include "console/NoticeBox.h"
#include "console/Translations.h"
#include "console/custom/CustomPanel.h"
#include "console/monitor/MonitorWindow.h"
#include "console/site/LaneTile.h"
#include "console/site/SiteDialog.h"
#include "console/site/SiteWindow.h"
#include "fleet/FleetMessages.h"
#include "session/PictureFiles.h"
#include "site/SiteFile.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDockWidget>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTreeWidget>

namespace parklane::test {
namespace {

bool HasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Han; });
}

QString PlaceOf(const QObject* object) {
    QStringList names;
    for (; object != nullptr; object = object->parent()) {
        names.prepend(object->objectName().isEmpty()
                          ? QString::fromLatin1(object->metaObject()->className())
                          : object->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// The texts a user reads in a window and everything in it that are still Chinese, each with the
// place it was found: captions, titles, list items, headers, placeholders, tool tips, menus and
// the status bar. What the user types or the lane holds (the IP, the plate, the log, the frames'
// texts for the devices, a checklist file's title and steps) is data, not the window's words.
class ChineseLeft {
public:
    void Walk(QWidget* root) {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            Widget(w);
        }
        QList<QAction*> actions = root->findChildren<QAction*>();
        for (QWidget* w : widgets) {
            actions += w->actions();
        }
        for (const QAction* action : actions) {
            Add(action, action->text());
            Add(action, action->toolTip());
            if (action->menu() != nullptr) {
                Add(action, action->menu()->title());
            }
        }
    }
    void Add(const QObject* where, const QString& text) {
        if (HasChinese(text)) {
            found_ << PlaceOf(where) + QStringLiteral(": ") + text;
        }
    }
    QStringList found() const {
        QStringList unique = found_;
        unique.removeDuplicates();
        return unique;
    }

private:
    void Widget(QWidget* w) {
        Add(w, w->toolTip());
        if (w->isWindow() || qobject_cast<QDockWidget*>(w) != nullptr) {
            Add(w, w->windowTitle());
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            Add(w, button->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // The checklist's label names the checklist file's own title.
            if (label->objectName() != QLatin1String("lblChecklist")) {
                Add(w, label->text());
            }
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            Add(w, box->title());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            Add(w, edit->placeholderText());
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            Add(w, text->placeholderText());
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            Add(w, list->placeholderText());
            for (int i = 0; i < list->count(); ++i) {
                Add(w, list->itemText(i));
                Add(w, list->itemData(i, Qt::ToolTipRole).toString());
            }
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            Add(w, spin->prefix());
            Add(w, spin->suffix());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                Add(w, tabs->tabText(i));
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int i = 0; i < tree->columnCount(); ++i) {
                Add(w, tree->headerItem()->text(i));
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            Table(table);
        } else if (auto* bar = qobject_cast<QStatusBar*>(w)) {
            Add(w, bar->currentMessage());
        } else if (auto* picture = qobject_cast<PictureBox*>(w)) {
            Add(w, picture->placeholderText());
        }
    }
    void Table(QTableWidget* table) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (const QTableWidgetItem* header = table->horizontalHeaderItem(c)) {
                Add(table, header->text());
            }
        }
        // The steps of a checklist are its file's words; the custom panel's second column
        // holds the texts sent to the screens and voice boards.
        if (table->objectName() == QLatin1String("tblSteps")) {
            return;
        }
        const int columns = table->objectName() == QLatin1String("tblTexts") ? 1 : 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < (columns > 0 ? columns : table->columnCount()); ++c) {
                if (const QTableWidgetItem* item = table->item(r, c)) {
                    Add(table, item->text());
                }
            }
        }
    }

    QStringList found_;
};

// A loopback port that nothing listens on: a connection to it is refused.
quint16 RefusingPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
}

// The console of one lane as the program puts it together, in the language installed first.
class ConsoleTextsTest : public ConsoleTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        language = std::make_unique<InstalledLanguage>(wanted);
        if (wanted == ConsoleLanguage::Chinese && !language->error().isEmpty()) {
            GTEST_SKIP() << "Qt's Chinese translation is not installed: "
                         << language->error().toStdString();
        }
        ASSERT_TRUE(language->error().isEmpty()) << language->error().toStdString();
        ConsoleTest::SetUp();
        InstallLinkControls(*window, *session, nullptr);
        InstallSiteEntry(*window, {.pictureDir = folder.path()});
        journal = new JournalControls(*window, *session, {});
        custom = InstallCustomPanel(
            *window, *session,
            {.settings = [this] { return window->Settings(); },
             .buttonsPath = folder.filePath(QStringLiteral("frame-buttons.json"))});
        InstallChecklistPanel(*window, *session,
                              {.settings = [this] { return window->Settings(); },
                               .showMessage = [this](const QString& text) { messages << text; }});
    }
    void TearDown() override {
        ConsoleTest::TearDown();
        language.reset();
    }
    QString StatusText() const { return Find<QLabel>("lblLinkStatus")->text(); }
    // A site of two lanes whose serial device servers refuse the connection.
    QString WriteSite() const {
        Site site{.name = "North"};
        for (const char* name : {"Entry", "Exit"}) {
            SiteLane lane{.name = name, .camera = "127.0.0.1", .system = SystemType::Standard};
            lane.link.kind = LinkAddress::Kind::Tcp;
            lane.link.port = RefusingPort();
            site.lanes.push_back(lane);
        }
        const QString path = folder.filePath(QStringLiteral("north.json"));
        WriteSiteFile(QFile::encodeName(path).toStdString(), site);
        return path;
    }

    ConsoleLanguage wanted = ConsoleLanguage::English;
    std::unique_ptr<InstalledLanguage> language;
    QTemporaryDir folder;
    JournalControls* journal = nullptr;
    CustomPanel* custom = nullptr;
};

// Enabled once the English translation has the console's texts that went through tr() last.
TEST_F(ConsoleTextsTest, TheEnglishConsoleShowsNoChineseOfItsOwn) {
    ASSERT_EQ(Find<QAbstractButton>("BitBtn3")->text(), QStringLiteral("Open gate"));
    ChineseLeft left;
    // The form, its status bar and its panels, with every frame builder's fields in turn.
    journal->Open(folder.filePath(QStringLiteral("lane.journal")));
    left.Walk(window.get());
    auto* builders = custom->findChild<QComboBox*>(QStringLiteral("cmbBuilder"));
    ASSERT_NE(builders, nullptr);
    for (int i = 0; i < builders->count(); ++i) {
        builders->setCurrentIndex(i);
        left.Walk(custom->findChild<QWidget*>(QStringLiteral("pnlFields")));
    }
    // The events of the session: a plate, a snapshot and the link's states.
    PlateEvent plate;
    plate.number = QStringLiteral("AB12345");
    camera.emitPlate(plate);
    Click("BitBtn7");
    Click("BitBtn4");
    left.Walk(window.get());

    // A console on the virtual camera, the link the program starts with, connected.
    LaneSession virtualLane({.pictureDir = folder.path()});
    ConsoleSeams seams;
    seams.session = &virtualLane;
    seams.showMessage = [&left](QWidget* parent, const QString& text,
                                std::function<void()> closed) {
        left.Add(parent, text);
        closed();
    };
    TfmVideoStream onVirtual(std::move(seams));
    InstallLinkControls(onVirtual, virtualLane, nullptr);
    onVirtual.findChild<QLineEdit*>(QStringLiteral("edtCameraIP"))
        ->setText(QStringLiteral("127.0.0.1"));
    onVirtual.show();
    onVirtual.BitBtn1Click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&virtualLane] { return virtualLane.linkStatus().state == LinkState::Open; }, 10000));
    left.Walk(&onVirtual);
    onVirtual.BitBtn4Click();

    // The link dialog, with each kind of link chosen in turn and a refused plugin path.
    LinkDialog dialog(session->address(), QStringLiteral("127.0.0.1"), window.get());
    dialog.show();
    for (const char* kind : {"rbLinkTcp", "rbLinkSerial", "rbLinkPlugin", "rbLinkVirtual"}) {
        dialog.findChild<QRadioButton*>(QString::fromLatin1(kind))->setChecked(true);
        left.Walk(&dialog);
    }
    dialog.findChild<QRadioButton*>(QStringLiteral("rbLinkPlugin"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("edtLinkPlugin"))->setText(QStringLiteral("a,b"));
    dialog.accept();
    left.Walk(&dialog);

    // The site window: its overview, each lane's console, its dialog and its lanes refused.
    SiteWindow site({.pictureDir = folder.path(),
                     .buttonsPath = folder.filePath(QStringLiteral("frame-buttons.json")),
                     .showMessage = [&left](QWidget* parent, const QString& text,
                                            std::function<void()> closed) {
                         left.Add(parent, text);
                         if (closed) {
                             closed();
                         }
                     }});
    ASSERT_EQ(site.OpenSite(WriteSite()), QString());
    site.show();
    site.ConnectAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&site] {
            return site.session(0)->linkStatus().state == LinkState::Reconnecting &&
                   site.session(1)->linkStatus().state == LinkState::Reconnecting;
        },
        10000));
    left.Walk(&site);
    SiteDialog edit(site.site(), &site);
    left.Walk(&edit);
    site.DisconnectAll();

    // The monitor, with a lane heard of and its state.
    MonitorWindow monitor({.maxTiles = 10, .quietAfterMs = 3'600'000});
    fleet::PlateReport report;
    report.id = fleet::NewMessageId();
    report.site = "North";
    report.lane = "Entry";
    report.camera = "127.0.0.1";
    report.plate = "AB12345";
    for (const fleet::Message& m : fleet::PlateMessages(report, false)) {
        monitor.Take(QByteArray::fromStdString(m.topic), QByteArray::fromStdString(m.payload));
    }
    monitor.ShowStatus(QStringLiteral("mqtt://127.0.0.1:1883"), false);
    monitor.show();
    left.Walk(&monitor);

    EXPECT_TRUE(left.found().isEmpty()) << left.found().join(QLatin1Char('\n')).toStdString();
}

// The events view and the timeline are translated as themselves, not as the tree or QObject.
TEST_F(ConsoleTextsTest, TheEventsViewAndTheTimelineSpeakEnglish) {
    const QTreeWidgetItem* header = Find<QTreeWidget>("lstEvents")->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("Time"));
    EXPECT_EQ(header->text(1), QStringLiteral("Kind"));
    EXPECT_EQ(header->text(2), QStringLiteral("Event"));
    LinkStatus open;
    open.link = QStringLiteral("TCP 127.0.0.1:4001");
    open.state = LinkState::Open;
    EXPECT_EQ(LaneTimeline::LinkChangeText({}, open),
              QStringLiteral("TCP 127.0.0.1:4001 connected"));
}

class ChineseConsoleTextsTest : public ConsoleTextsTest {
protected:
    void SetUp() override {
        wanted = ConsoleLanguage::Chinese;
        ConsoleTextsTest::SetUp();
    }
};

TEST_F(ChineseConsoleTextsTest, TheWindowsTextsAreAsTheyWere) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("车牌识别停车场调试程序"));
    EXPECT_EQ(Find<QAbstractButton>("BitBtn3")->text(), QStringLiteral("开闸"));
    EXPECT_EQ(Find<QLabel>("lblLinkStatus")->text().section(QStringLiteral(" · "), 1),
              QStringLiteral("未连接"));

    LinkDialog dialog(session->address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("连接方式"));
    EXPECT_EQ(dialog.findChild<QRadioButton*>(QStringLiteral("rbLinkTcp"))->text(),
              QStringLiteral("TCP 串口服务器"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblLinkHost"))->text(),
              QStringLiteral("主机为“摄像机IP”框中的地址（现为 127.0.0.1）"));
    auto* parity = dialog.findChild<QComboBox*>(QStringLiteral("cmbxLinkParity"));
    EXPECT_EQ(parity->itemText(0), QStringLiteral("无 (N)"));
    EXPECT_EQ(parity->itemData(0).toString(), QStringLiteral("N")); // what the link is made of

    // Texts made of parts: one sentence each, joined as before.
    EXPECT_EQ(PlatePictureWriteFailure(QStringLiteral("/p/ParkPlateIn.JPG"), QStringLiteral("x")),
              QStringLiteral("写入图片文件/p/ParkPlateIn.JPG出错:x"));
    EXPECT_EQ(PictureShowFailure(QStringLiteral("/p/ParkAll.JPG"), QString()),
              QStringLiteral("显示图片文件/p/ParkAll.JPG出错:"));
    journal->Open(folder.filePath(QStringLiteral("lane.journal")));
    EXPECT_EQ(Find<QLabel>("lblJournal")->text(), QStringLiteral("车牌记录：lane.journal"));
    EXPECT_EQ(LaneTile::LatencyText(12), QStringLiteral("应答 12 ms"));
    EXPECT_EQ(Find<QTreeWidget>("lstEvents")->headerItem()->text(1), QStringLiteral("类别"));
}

// The camera's address is plain text in the dialog: shown as typed, never as markup.
TEST(LinkDialogText, TheCameraIpIsShownAsTyped) {
    LinkDialog dialog(LinkAddress{}, QStringLiteral("10.0.0.7 & <b>"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblLinkCameraIp"))
                    ->text()
                    .endsWith(QStringLiteral(": 10.0.0.7 & <b>")));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblLinkHost"))
                    ->text()
                    .contains(QStringLiteral("10.0.0.7 & <b>")));
}

TEST_F(ChineseConsoleTextsTest, ARefusedLoopbackLinkIsToldInChinese) {
    const quint16 port = RefusingPort();
    LaneSession lane(
        {.link = ParseLinkAddress("tcp:" + std::to_string(port)), .pictureDir = folder.path()});
    ConsoleSeams seams;
    seams.session = &lane;
    seams.showMessage = [](QWidget*, const QString&, std::function<void()> closed) { closed(); };
    TfmVideoStream console(std::move(seams));
    InstallLinkControls(console, lane, nullptr);
    console.findChild<QLineEdit*>(QStringLiteral("edtCameraIP"))
        ->setText(QStringLiteral("127.0.0.1"));
    console.BitBtn1Click();
    auto* status = console.findChild<QLabel*>(QStringLiteral("lblLinkStatus"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status->text().contains(QStringLiteral("无法连接")); }, 10000))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("连接被拒绝")))
        << status->text().toStdString();
    EXPECT_FALSE(status->text().contains(QStringLiteral("refused"), Qt::CaseInsensitive));
    console.BitBtn4Click();
}

// A notice whose own text holds a "%1" or "%2" (a path, a camera's reason) is counted beside it
// and kept as it is.
TEST(NoticeBoxText, ACountedNoticeKeepsThePercentSignsOfItsText) {
    QWidget window;
    NoticeBox notices(&window);
    const QString text = QStringLiteral("/pictures/%1/%2.JPG: no room");
    notices.Tell(text, 3);
    ASSERT_NE(notices.box(), nullptr);
    EXPECT_EQ(notices.box()->text(), text + QStringLiteral(" (共3次)"));
}

} // namespace
} // namespace parklane::test
