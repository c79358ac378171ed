// The history window, its model, the report and lanectl journal, over small journals with
// real pictures, offscreen.
#include "JournalFixture.h"
#include "camera/jpeg/JpegImage.h"
#include "journal/ui/HistoryModel.h"
#include "journal/ui/HistoryWindow.h"
#include "journal/ui/JournalCharts.h"
#include "journal/ui/JournalMenu.h"
#include "journal/ui/JournalReport.h"
#include "journal/ui/ReportDetailsDialog.h"
#include "journal/ui/ReportJob.h"
#include "journal/ui/StatisticsDialog.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

namespace parklane::journal {
namespace {

using test::TempJournal;

// Stores a picture as the console does: named by the SHA-256 of its bytes.
std::string StorePicture(const TempJournal& journal, QSize size, QColor color) {
    // A flat one-colour picture; the page-rendering test later finds these pictures again by that
    // colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // The name is the hash of the encoded JPEG bytes, not of the QImage, so it matches the bytes
    // written to the pictures folder.
    const QByteArray jpeg = EncodeJpeg(image, 90);
    const std::string name =
        QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex().toStdString() + ".jpg";
    // The ofstream is a temporary, so it is closed at the end of this statement and the file is
    // complete before the name is returned.
    std::ofstream(PicturesFolderOf(journal.path()) + "/" + name, std::ios::binary)
        .write(jpeg.constData(), jpeg.size());
    return name;
}

// `count` reads one second apart, every tenth known to be misread, with both pictures.
void FillJournal(TempJournal& journal, int count) {
    // Both pictures are stored once and every row refers to the same two names: a 16:9 scene and a
    // small plate close-up.
    const std::string scene = StorePicture(journal, {640, 360}, QColor(90, 140, 200));
    const std::string plate = StorePicture(journal, {160, 48}, QColor(20, 60, 200));
    // All the inserts run inside one transaction, so the journal gets every row at once at COMMIT.
    journal.Exec("BEGIN");
    for (int i = 0; i < count; ++i) {
        JournalRow row;
        // Row i is read at the base time plus i seconds, so a higher i is newer. The LL suffix
        // keeps the product in 64 bits.
        row.timeMs = 1'765'785'600'000 + i * 1000LL;
        row.camera = "192.168.1.100";
        // Even rows read 京A and odd rows read 沪B, numbered 10000 + i. Of 20 rows, 10 are 沪B, and
        // the newest row of 450 (i = 449, odd) is 沪B10449.
        row.plate = (i % 2 == 0 ? "京A" : "沪B") + std::to_string(10000 + i);
        // Rows 3, 13, 23, … get a true plate that differs by an appended X, so one read in ten
        // counts as wrong: 4 of 40 (90.0 %), 3 of 30, 40 of 400.
        row.truePlate = i % 10 == 3 ? row.plate + "X" : row.plate;
        row.plateColor = "蓝";
        row.confidence = 0.9;
        row.scenePicture = scene;
        row.platePicture = plate;
        journal.Add(row);
    }
    journal.Exec("COMMIT");
}

// A site's journal: three lanes' reads a minute apart, in the lanes' order, and one read of a
// console of one lane. Lane 1's second read is wrong.
void FillSiteJournal(TempJournal& journal) {
    // The empty lane name stands for the console's read that has no lane. The window shows it as
    // （未命名车道） and lanectl as (none).
    const std::vector<std::pair<std::string, std::string>> reads = {
        {"1号入口", "京A00001"}, {"2号出口", "京A00002"}, {"1号入口", "京A00003"},
        {"", "京A00004"},        {"1号入口", "京A00005"}, {"2号出口", "京A00006"},
    };
    for (std::size_t i = 0; i < reads.size(); ++i) {
        JournalRow row;
        // The reads are a minute apart. Lane 1's reads fall at minutes 0, 2 and 4, and lane 2's at
        // minutes 1 and 5.
        row.timeMs = 1'765'785'600'000 + static_cast<std::int64_t>(i) * 60'000;
        // The camera alternates between addresses ending 100 and 101 by i % 2, independently of
        // the lane.
        row.camera = "192.168.1.10" + std::to_string(i % 2);
        row.lane = reads[i].first;
        row.plate = reads[i].second;
        row.plateColor = "蓝";
        row.confidence = 0.9;
        // Only read 2 (京A00003, lane 1's second) is marked wrong. That makes lane 1 one wrong in 3
        // (66.7 %) and the site 5 right of 6 (83.3 %).
        row.markedWrong = i == 2;
        journal.Add(row);
    }
}

// With 450 reads the first page holds only PageSize rows, so this checks both the total count
// SetFilter reports and the paging that fills in the rest as the view scrolls.
TEST(HistoryModelTest, FetchesRowsAsTheyComeIntoViewNewestFirst) {
    TempJournal journal;
    FillJournal(journal, 450);
    auto reader = std::make_shared<JournalReader>(journal.path());
    HistoryModel model(reader);
    // SetFilter returns the number of matching reads, not the number loaded; only one page is in
    // the model so far.
    EXPECT_EQ(model.SetFilter({}), 450);
    EXPECT_EQ(model.rowCount(), HistoryModel::PageSize);
    EXPECT_TRUE(model.canFetchMore({}));
    // Newest first: row 0 is the read with i = 449, which is odd, so its plate is 沪B10449.
    EXPECT_EQ(model.data(model.index(0, HistoryModel::Plate), Qt::DisplayRole).toString(),
              QStringLiteral("沪B10449"));

    // A shown view asks the model for more rows as it nears the bottom, so scrolling drives the
    // fetching here.
    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    while (model.canFetchMore({})) {
        const int before = model.rowCount();
        view.scrollToBottom();
        // QTRY_VERIFY keeps processing events until each scroll has either added rows or ended the
        // fetching, so the loop cannot spin without progress.
        QTRY_VERIFY(model.rowCount() > before || !model.canFetchMore({}));
    }
    ASSERT_EQ(model.rowCount(), 450);
    // Strictly decreasing times over all 450 rows show that no page repeated or reordered a row at
    // its boundary.
    for (int row = 1; row < model.rowCount(); ++row) {
        ASSERT_GT(model.RowAt(row - 1)->timeMs, model.RowAt(row)->timeMs);
    }
}

TEST(HistoryModelTest, ThumbnailsArriveDecodedAtTheirSize) {
    TempJournal journal;
    FillJournal(journal, 3);
    HistoryModel model(std::make_shared<JournalReader>(journal.path()));
    model.SetFilter({});
    // Thumbnails are decoded off the GUI thread. DecorationRole gives a null QImage until one is
    // ready, hence the polling with an assignment inside a comma expression.
    const QModelIndex scene = model.index(0, HistoryModel::Scene);
    QImage thumbnail;
    QTRY_VERIFY(
        (thumbnail = model.data(scene, Qt::DecorationRole).value<QImage>(), !thumbnail.isNull()));
    // The 640×360 scene scaled to 96×54 keeps exactly 16:9.
    EXPECT_EQ(thumbnail.size(), QSize(96, 54));
    QImage plate;
    QTRY_VERIFY((plate = model.data(model.index(0, HistoryModel::PlatePicture), Qt::DecorationRole)
                             .value<QImage>(),
                 !plate.isNull()));
    // The 160×48 plate picture is fitted inside PlateThumbnail with its proportions kept, so only
    // an upper bound is checked on each side.
    EXPECT_LE(plate.width(), HistoryModel::PlateThumbnail.width());
    EXPECT_LE(plate.height(), HistoryModel::PlateThumbnail.height());
}

TEST(HistoryModelTest, ReadsJournalledLaterComeToTheTop) {
    TempJournal journal;
    FillJournal(journal, 5);
    HistoryModel model(std::make_shared<JournalReader>(journal.path()));
    model.SetFilter({});
    // This read is added after SetFilter, 100,000 ms after the base time and so later than all
    // five rows, which end at base + 4000.
    journal.Add(1'765'785'700'000, "粤C55555");
    // FetchNewer returns how many reads it put at the top. A second call finds nothing newer and
    // returns 0.
    EXPECT_EQ(model.FetchNewer(), 1);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.RowAt(0)->plate, "粤C55555");
    EXPECT_EQ(model.FetchNewer(), 0);
}

TEST(HistoryModelTest, AReadWithNoConfidenceShowsADash) {
    TempJournal journal;
    // A NaN confidence stands for a read with none. It is the older of the two, so it ends up at
    // row 1.
    journal.Add(1000, "粤C55555", "蓝", std::numeric_limits<double>::quiet_NaN());
    journal.Add(2000, "粤C55556", "蓝", 0.875);
    HistoryModel model(std::make_shared<JournalReader>(journal.path()));
    ASSERT_EQ(model.SetFilter({}), 2);
    EXPECT_EQ(model.data(model.index(0, HistoryModel::Confidence), Qt::DisplayRole).toString(),
              QStringLiteral("0.875"));
    EXPECT_EQ(model.data(model.index(1, HistoryModel::Confidence), Qt::DisplayRole).toString(),
              QStringLiteral("—"));
}

TEST(HistoryWindowTest, EscAndTheCloseButtonEndTheWindow) {
    TempJournal journal;
    FillJournal(journal, 2);
    // Each pass builds a fresh window, once closed by Esc and once by the 关闭 button.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "关闭");
        HistoryWindow window(QString::fromStdString(journal.path()));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* close = window.findChild<QPushButton*>(QStringLiteral("closeHistory"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("关闭"));
        if (byKey) {
            // A key click reaches the widget only once the window is active. Esc is pressed inside
            // the plate filter and must still close the whole window.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            auto* plate = window.findChild<QLineEdit*>(QStringLiteral("plateFilter"));
            plate->setFocus();
            QTest::keyClick(plate, Qt::Key_Escape);
        } else {
            close->click();
        }
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(HistoryWindowTest, FiltersByPlateTextAndMarksAReadWrongForGood) {
    TempJournal journal;
    FillJournal(journal, 20);
    HistoryWindow window(QString::fromStdString(journal.path()));
    window.show();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("readCount"))->text(),
              QStringLiteral("共 20 条记录"));
    // Lower-case "沪b" still matches the 沪B rows, so plate matching ignores case: 10 of the 20
    // reads.
    window.findChild<QLineEdit*>(QStringLiteral("plateFilter"))->setText(QStringLiteral("沪b"));
    window.ApplyFilter();
    EXPECT_EQ(window.model()->rowCount(), 10);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("readCount"))->text(),
              QStringLiteral("共 10 条记录"));

    // After filtering, row 0 is the newest 沪B read (i = 19).
    window.view()->selectRow(0);
    const std::int64_t id = window.model()->RowAt(0)->id;
    // The operator types the true plate into the dialog and presses OK.
    QTimer::singleShot(0, [] {
        QTRY_VERIFY(qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr);
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        dialog->setTextValue(QStringLiteral("沪B10091"));
        dialog->accept();
    });
    window.findChild<QPushButton*>(QStringLiteral("markWrong"))->click();
    // The verdict column changes as soon as the dialog is accepted, with no refetch by the test.
    EXPECT_EQ(
        window.model()->data(window.model()->index(0, HistoryModel::Verdict), Qt::DisplayRole),
        QStringLiteral("错误"));
    // A fresh reader opens the journal file again, so the mark and the correction must have been
    // written to disk, not just kept in the model.
    JournalReader again(journal.path());
    const auto row = again.Row(id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->markedWrong);
    EXPECT_EQ(row->correctedPlate, "沪B10091");
}

TEST(HistoryWindowTest, ASiteJournalIsFilteredByLaneWhichAJournalOfOneLaneDoesNotOffer) {
    TempJournal site;
    FillSiteJournal(site);
    HistoryWindow window(QString::fromStdString(site.path()));
    window.show();
    QComboBox* lanes = window.laneChooser();
    ASSERT_TRUE(lanes->isVisible());
    EXPECT_FALSE(window.view()->isColumnHidden(HistoryModel::Lane));
    QStringList items;
    for (int i = 0; i < lanes->count(); ++i) {
        items << lanes->itemText(i);
    }
    // The list is 全部车道 first, then the named lanes of this journal, with the unnamed lane last.
    EXPECT_EQ(items, (QStringList{QStringLiteral("全部车道"), QStringLiteral("1号入口"),
                                  QStringLiteral("2号出口"), QStringLiteral("（未命名车道）")}));
    const auto shown = [&] {
        QStringList plates;
        for (int row = 0; row < window.model()->rowCount(); ++row) {
            plates << window.model()->index(row, HistoryModel::Lane).data().toString() + "|" +
                          window.model()->index(row, HistoryModel::Plate).data().toString();
        }
        return plates;
    };
    // Each case has the chooser item to pick, the plate-and-lane texts expected newest first, and
    // an optional plate filter (empty by default).
    struct Case {
        int item;
        QStringList rows; // newest first
        QString plateText = {};
    };
    const Case cases[] = {
        {0,
         {"2号出口|京A00006", "1号入口|京A00005", "|京A00004", "1号入口|京A00003",
          "2号出口|京A00002", "1号入口|京A00001"}},
        {1, {"1号入口|京A00005", "1号入口|京A00003", "1号入口|京A00001"}},
        {2, {"2号出口|京A00006", "2号出口|京A00002"}},
        {3, {"|京A00004"}},
        {1, {"1号入口|京A00003"}, QStringLiteral("03")},
    };
    for (const Case& c : cases) {
        window.findChild<QLineEdit*>(QStringLiteral("plateFilter"))->setText(c.plateText);
        lanes->setCurrentIndex(c.item);
        // setCurrentIndex does not emit activated, the signal a user's choice in the list sends,
        // so it is emitted by hand for the window to apply the lane.
        emit lanes->activated(c.item); // as a choice in the list does
        EXPECT_EQ(shown(), c.rows) << c.item;
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("readCount"))->text(),
                  QStringLiteral("共 %1 条记录").arg(c.rows.size()));
        EXPECT_EQ(lanes->currentIndex(), c.item); // kept while the list is made again
    }
    // The statistics of the whole site give each lane beside the site.
    StatisticsDialog statistics(QString::fromStdString(site.path()), {}, QStringLiteral("全部"));
    // Computed is emitted once the statistics are done. The spy is made right after construction.
    QSignalSpy computed(&statistics, &StatisticsDialog::Computed);
    // wait returns false on timeout. The size check also passes if the single signal was already
    // recorded before the wait began.
    ASSERT_TRUE(computed.wait(60000) || computed.size() == 1);
    const QString summary =
        statistics.findChild<QLabel*>(QStringLiteral("statisticsSummary"))->text();
    // The summary's HTML rows: lane 2 with 2 reads, the unnamed lane with 1, and the whole site in
    // bold with 6.
    for (const QString& expected : {QStringLiteral("<td>2号出口</td><td>2</td>"),
                                    QStringLiteral("<td>（未命名车道）</td><td>1</td>"),
                                    QStringLiteral("<b>全站</b></td><td>6</td>")}) {
        EXPECT_TRUE(summary.contains(expected)) << summary.toStdString();
    }

    // FillJournal gives no row a lane, so this journal has one lane. The chooser and lane column
    // stay hidden, and the filter carries no lane.
    TempJournal single;
    FillJournal(single, 3);
    HistoryWindow plain(QString::fromStdString(single.path()));
    plain.show();
    EXPECT_FALSE(plain.laneChooser()->isVisible());
    EXPECT_TRUE(plain.view()->isColumnHidden(HistoryModel::Lane));
    EXPECT_FALSE(plain.CurrentFilter().lane);
    EXPECT_EQ(plain.model()->rowCount(), 3);
}

// The report's HTML, parsed: it is well-formed, so every element and text can be checked.
struct ParsedReport {
    // The text of each td, in document order, including text inside elements nested in the cell.
    QStringList cellTexts;
    int embeddedJpegs = 0;
    int embeddedPngs = 0;
    // Counts tr elements of the table whose class is "reads", the header row included.
    int tableRowsOfReads = 0;
    QStringList elementNames;
};

// A strict XML reader is used, so any unescaped markup or unclosed element in the report shows up
// as a parse error.
ParsedReport ParseReport(const QByteArray& html) {
    ParsedReport parsed;
    QXmlStreamReader xml(html);
    // Holds the class of the most recently opened table and is not reset at its end.
    QString table;
    // Engaged only between a td's start and end, while its character data is being gathered.
    std::optional<QString> cell;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            parsed.elementNames << xml.name().toString();
            const QString src = xml.attributes().value(QLatin1String("src")).toString();
            if (xml.name() == QLatin1String("table")) {
                table = xml.attributes().value(QLatin1String("class")).toString();
            } else if (xml.name() == QLatin1String("tr") && table == QLatin1String("reads")) {
                ++parsed.tableRowsOfReads;
            } else if (xml.name() == QLatin1String("td")) {
                cell = QString();
            }
            // Each bool adds 0 or 1, counting images embedded as data URLs by their type.
            parsed.embeddedJpegs += src.startsWith(QLatin1String("data:image/jpeg;base64,"));
            parsed.embeddedPngs += src.startsWith(QLatin1String("data:image/png;base64,"));
        } else if (xml.isCharacters() && cell) {
            *cell += xml.text();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("td")) {
            parsed.cellTexts << *cell;
            cell.reset();
        }
    }
    // EXPECT rather than ASSERT, since this function returns a value.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                                 << xml.lineNumber();
    return parsed;
}

TEST(ReportTest, ASiteReportGivesEachLaneAndTheSiteAndTheLaneOfEveryRead) {
    TempJournal journal;
    FillSiteJournal(journal);
    JournalReader reader(journal.path());
    // An empty filter gathers the whole journal.
    const ReportContent content = GatherReport(reader, {});
    EXPECT_TRUE(content.namedLanes);
    QTemporaryDir out;
    const ReportFiles files =
        WriteReport(content, RenderReportCharts(content.stats), out.filePath("site"));
    QFile html(files.html);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const ParsedReport parsed = ParseReport(html.readAll());
    // The lanes' table: each lane in the order of its first read, then the whole site.
    const QList<QStringList> lanes = {
        {"1号入口", "3", "1", "66.7 %", "样本不足"},
        {"2号出口", "2", "0", "100.0 %", "样本不足"},
        {"（未命名车道）", "1", "0", "100.0 %", "样本不足"},
        {"全站", "6", "1", "83.3 %", "样本不足"},
    };
    for (const QStringList& lane : lanes) {
        // indexOf finds each lane's first cell, which is in the lanes table; it comes before the
        // reads table.
        const qsizetype at = parsed.cellTexts.indexOf(lane.front());
        ASSERT_GE(at, 0) << lane.front().toStdString();
        EXPECT_EQ(parsed.cellTexts.mid(at, lane.size()), lane) << lane.front().toStdString();
    }
    ASSERT_GE(parsed.cellTexts.indexOf(QStringLiteral("全站")), 0);
    EXPECT_LT(parsed.cellTexts.indexOf(QStringLiteral("1号入口")),
              parsed.cellTexts.indexOf(QStringLiteral("2号出口")));
    // Every read's row names its lane before its plate.
    EXPECT_EQ(parsed.tableRowsOfReads, 7);
    for (const auto& [plate, lane] : {std::pair{"京A00002", "2号出口"},
                                      {"京A00004", "（未命名车道）"},
                                      {"京A00005", "1号入口"}}) {
        // lastIndexOf picks the plate's cell in the reads table, which is the last to name it. The
        // cell just before it must hold the lane.
        const qsizetype at = parsed.cellTexts.lastIndexOf(QString::fromUtf8(plate));
        ASSERT_GT(at, 0) << plate;
        EXPECT_EQ(parsed.cellTexts[at - 1], QString::fromUtf8(lane)) << plate;
    }
    // The wrong read says where it happened.
    EXPECT_TRUE(parsed.cellTexts.filter(QStringLiteral("1号入口")).size() > 4);

    QProcess text;
    // With "-" as the output file, pdftotext writes the text to standard output.
    text.start(QStringLiteral("pdftotext"), {files.pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected : {QStringLiteral("各车道"), QStringLiteral("全站"),
                                    QStringLiteral("2号出口"), QStringLiteral("66.7 %")}) {
        EXPECT_TRUE(pdf.contains(expected)) << expected.toStdString();
    }

    // One lane's report is that lane's alone.
    JournalFilter lane2;
    lane2.lane = "2号出口";
    // A lane filter narrows both the rows and the statistics to that lane, and the lanes list to
    // that one lane.
    const ReportContent one = GatherReport(reader, lane2);
    EXPECT_EQ(one.rows.size(), 2U);
    EXPECT_EQ(one.stats.reads, 2);
    ASSERT_EQ(one.lanes.size(), 1U);
    EXPECT_EQ(one.lanes[0].first, "2号出口");
}

TEST(ReportTest, HoldsStatisticsWrongReadsWithPicturesAndEveryReadByteForByte) {
    TempJournal journal;
    // FillJournal adds 30 reads. The marked read below makes 31 reads, 4 of them wrong.
    FillJournal(journal, 30); // reads 3, 13 and 23 are known wrong
    JournalRow marked;
    marked.timeMs = 1'765'785'700'000;
    marked.camera = "192.168.1.100";
    // The plate holds markup, so the report must show it as text and never as an element.
    marked.plate = "<script>alert(1)</script>";
    marked.plateColor = "黄";
    marked.markedWrong = true;
    marked.correctedPlate = "粤B·D1234警";
    journal.Add(marked);
    JournalReader reader(journal.path());
    const ReportContent content = GatherReport(reader, {});
    ASSERT_EQ(content.rows.size(), 31U);
    ASSERT_EQ(content.wrongReads.size(), 4U);
    QTemporaryDir out;
    const ReportFiles files =
        WriteReport(content, RenderReportCharts(content.stats), out.filePath("交接报告.html"));
    // The PDF path is the HTML path with its suffix replaced by .pdf.
    EXPECT_EQ(files.pdf, out.filePath("交接报告.pdf"));

    QFile html(files.html);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray bytes = html.readAll();
    const ParsedReport parsed = ParseReport(bytes);
    // No script element was parsed, yet the same text is a cell's text, so the markup was escaped
    // in the HTML.
    EXPECT_FALSE(parsed.elementNames.contains(QStringLiteral("script")));
    EXPECT_TRUE(parsed.cellTexts.contains(QStringLiteral("<script>alert(1)</script>")));
    // 东门入口 is set by none of these rows; it comes from the journal itself, whose meta table holds
    // a lane entry.
    EXPECT_TRUE(parsed.cellTexts.contains(QStringLiteral("东门入口")));
    EXPECT_TRUE(parsed.cellTexts.contains(QStringLiteral("192.168.1.100")));
    // 27 right of 31 is 87.096 %, shown with one decimal.
    EXPECT_TRUE(parsed.cellTexts.contains(QStringLiteral("87.1 %"))); // 27 of 31 right
    EXPECT_EQ(parsed.tableRowsOfReads, 32);                           // the header and every read
    // The three wrong FillJournal reads each embed a scene and a plate picture. The marked read
    // has no pictures.
    EXPECT_EQ(parsed.embeddedJpegs, 6); // both pictures of the three that have them
    EXPECT_EQ(parsed.embeddedPngs, 2);  // the charts
    // The correction's bytes exactly as typed, and the read plates as the camera gave them.
    EXPECT_TRUE(bytes.contains(QByteArray("粤B·D1234警")));
    // Checked in the raw bytes, so the plate cell holds the plate as stored, with no added
    // characters. Read 22 is even, hence 京A.
    EXPECT_TRUE(bytes.contains(QByteArray("<td>京A10022</td>")));
    // A journal of one lane has no table of lanes and no lane column.
    EXPECT_FALSE(bytes.contains(QByteArray("class=\"lanes\"")));
    EXPECT_FALSE(bytes.contains(QByteArray("<th>车道</th>")));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {files.pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected :
         {QStringLiteral("车牌识别报告"), QStringLiteral("东门入口"), QStringLiteral("粤B·D1234警"),
          QStringLiteral("沪B10029"), QStringLiteral("87.1 %")}) {
        EXPECT_TRUE(pdf.contains(expected)) << expected.toStdString();
    }
}

TEST(ReportTest, WritingAsksToStopPageByPageAndAStopLeavesNoFile) {
    TempJournal journal;
    // 400 reads, every tenth wrong.
    FillJournal(journal, 400); // 40 wrong reads with pictures, about 10 pages of reads
    JournalReader reader(journal.path());
    const ReportContent content = GatherReport(reader, {});
    const ReportCharts charts = RenderReportCharts(content.stats);
    QTemporaryDir out;
    int asked = 0;
    // The callback never asks to stop (asked is never negative); it only counts how often
    // WriteReport asks.
    const ReportFiles files = WriteReport(content, charts, out.filePath(QStringLiteral("whole")),
                                          [&asked] { return ++asked < 0; });
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {files.pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString said = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = said.indexOf(QStringLiteral("Pages:"));
    ASSERT_GE(at, 0) << said.toStdString();
    // The page count follows "Pages:" (six characters) on the same line of pdfinfo's output.
    const int pages = said.mid(at + 6).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
    EXPECT_GT(pages, 10);
    EXPECT_GE(asked, pages); // at least once a page

    // Stopped halfway through the reads' pages: neither file, nor any part of one, is left.
    for (const int stopAt : {3, asked / 2, asked - 1}) {
        SCOPED_TRACE(stopAt);
        QTemporaryDir stopped;
        int count = 0;
        // The callback answers stop on its stopAt-th call, which must make WriteReport throw
        // ReportCancelled.
        EXPECT_THROW(WriteReport(content, charts, stopped.filePath(QStringLiteral("report")),
                                 [&count, stopAt] { return ++count >= stopAt; }),
                     ReportCancelled);
        EXPECT_EQ(count, stopAt); // not asked again once it said stop
        // Hidden files are listed too, so not even a partly written temporary file may remain.
        EXPECT_TRUE(QDir(stopped.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A PDF's pages as the customer sees them: each page's picture (pdftoppm) and text (pdftotext).
struct RenderedPage {
    QImage image;
    QString text;
};

// Renders each page of the PDF to a PNG at the given resolution, and extracts that page's text
// separately so both share one index.
std::vector<RenderedPage> RenderPdf(const QString& pdf, int dpi) {
    QTemporaryDir folder;
    QProcess render;
    // pdftoppm writes page-N.png files under the given prefix.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                  folder.filePath(QStringLiteral("page"))});
    EXPECT_TRUE(render.waitForFinished(120000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    QStringList names = QDir(folder.path()).entryList({QStringLiteral("page*.png")}, QDir::Files);
    // Plain sorting gives page order only because the numbers are zero-padded to one width.
    names.sort(); // page-01.png, page-02.png, … with as many digits as the last page needs
    std::vector<RenderedPage> pages;
    const QString keep = qEnvironmentVariable("PARKLANE_REPORT_PAGES");
    for (qsizetype i = 0; i < names.size(); ++i) {
        RenderedPage page;
        page.image = QImage(folder.filePath(names[i])).convertToFormat(QImage::Format_RGB32);
        // Setting PARKLANE_REPORT_PAGES to a folder saves each page there as well.
        if (!keep.isEmpty()) { // to look at the pages by eye
            page.image.save(QDir(keep).filePath(names[i]));
        }
        QProcess text;
        const QString number = QString::number(i + 1);
        // -f and -l both set to N restrict the text to page N, which is 1-based, hence i + 1.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"),
                                                 number, pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(60000));
        page.text = QString::fromUtf8(text.readAllStandardOutput());
        pages.push_back(page);
    }
    return pages;
}

// The bounding boxes of the areas of one colour in a page (JPEG and anti-aliasing blur a
// picture's colour and edge a little), ignoring specks.
std::vector<QRect> Areas(const QImage& image, QColor color) {
    // A pixel matches when its red, green and blue differences from the colour sum to under 90,
    // which allows for blur at edges and JPEG shifts.
    const auto near = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return std::abs(qRed(p) - color.red()) + std::abs(qGreen(p) - color.green()) +
                   std::abs(qBlue(p) - color.blue()) <
               90;
    };
    // One flag per pixel, so each pixel joins at most one area.
    std::vector<char> seen(static_cast<std::size_t>(image.width() * image.height()));
    std::vector<QRect> areas;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y * image.width() + x);
            if (seen[at] || !near(x, y)) {
                continue;
            }
            QRect box(x, y, 1, 1);
            int count = 0;
            // An explicit work list replaces recursion, so a page-sized area cannot exhaust the
            // call stack.
            std::vector<QPoint> todo{{x, y}};
            seen[at] = 1;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                ++count;
                box |= QRect(p, QSize(1, 1));
                // Neighbours are the four sides only; diagonal pixels touch an area only through a
                // side.
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= image.width() ||
                        q.y() >= image.height()) {
                        continue;
                    }
                    const std::size_t next =
                        static_cast<std::size_t>(q.y() * image.width() + q.x());
                    if (!seen[next] && near(q.x(), q.y())) {
                        seen[next] = 1;
                        todo.push_back(q);
                    }
                }
            }
            // Regions under 40 pixels are dropped as specks.
            if (count >= 40) {
                areas.push_back(box);
            }
        }
    }
    return areas;
}

// A handover report looked at page by page: the first page holds the whole summary with the lane
// and installer the operator gave; no row of either table is split over two pages; every picture
// keeps its proportions; plate colours are drawn in their own colours.
TEST(ReportTest, EveryPageShowsWholeRowsPicturesInProportionAndPlateColours) {
    TempJournal journal;
    // Scenes 16:9 and plate close-ups 22:7, in colours nothing else in the report has.
    const QColor sceneColor(255, 0, 255);
    const QColor plateColor(0, 255, 255);
    const std::string scene = StorePicture(journal, {640, 360}, sceneColor);
    const std::string plate = StorePicture(journal, {440, 140}, plateColor);
    struct Read {
        std::string plate;
        std::string time; // as the report shows it
        std::string truth;
        bool wrong;
    };
    std::vector<Read> reads;
    journal.Exec("BEGIN");
    for (int i = 0; i < 90; ++i) {
        JournalRow row;
        // 90 reads 7 s apart span 89 × 7000 = 623,000 ms, about ten minutes, so no hourly rate is
        // shown.
        row.timeMs = 1'765'785'600'000 + i * 7000LL; // 90 reads over ten minutes
        row.camera = "127.0.0.1";
        // Every third read is 苏E, the rest 京A. The numbers 20000–20089 are all five digits, so no
        // plate is part of another.
        row.plate = (i % 3 == 0 ? "苏E" : "京A") + std::to_string(20000 + i);
        // i % 4 == 1 picks i = 1, 5, …, 89: 23 wrong reads, matching the count asserted below.
        const bool wrong = i % 4 == 1;
        row.truePlate = wrong ? "真" + std::to_string(30000 + i) : row.plate;
        // Every fifth read is yellow, so both colours appear in the chart and in the colour
        // column.
        row.plateColor = i % 5 == 0 ? "黄" : "蓝";
        row.confidence = 0.8;
        // Only the wrong reads carry pictures, so each scene found on a page belongs to one wrong
        // row.
        if (wrong) {
            row.scenePicture = scene;
            row.platePicture = plate;
        }
        journal.Add(row);
        // The time is formatted in local time as HH:mm:ss, to be looked for on the same page as
        // the plate.
        reads.push_back({row.plate,
                         QDateTime::fromMSecsSinceEpoch(row.timeMs)
                             .toString(QStringLiteral("HH:mm:ss"))
                             .toStdString(),
                         *row.truePlate, wrong});
    }
    journal.Exec("COMMIT");
    JournalReader reader(journal.path());
    const ReportContent content =
        GatherReport(reader, {}, {}, {QStringLiteral(" 西门出口 "), QStringLiteral("张工")});
    ASSERT_EQ(content.wrongReads.size(), 23U);
    QTemporaryDir out;
    const ReportFiles files =
        WriteReport(content, RenderReportCharts(content.stats), out.filePath("report"));
    // At 72 dpi one pixel is one PDF point.
    const std::vector<RenderedPage> pages = RenderPdf(files.pdf, 72);
    ASSERT_GE(pages.size(), 5U);

    // The first page: the whole summary, the operator's lane and installer, no rate from ten
    // minutes, both charts; the wrong reads start on the next page.
    const QString first = pages[0].text;
    for (const QString& expected :
         {QStringLiteral("车牌识别报告"), QStringLiteral("西门出口"), QStringLiteral("张工"),
          QStringLiteral("样本不足"), QStringLiteral("各车牌颜色"), QStringLiteral("车牌记录：")}) {
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString();
    }
    EXPECT_FALSE(first.contains(QStringLiteral("未填写")));
    // The wrong reads' heading may not start on the first page. The next page opens that table
    // with its count of 23.
    EXPECT_FALSE(first.contains(QStringLiteral("错误识别（")));
    EXPECT_TRUE(pages[1].text.contains(QStringLiteral("错误识别（23）")));
    // The colour chart's bars: 蓝 in blue and 黄 in yellow, none in one colour for all.
    const QColor blue = PlateColorFill("蓝");
    const QColor yellow = PlateColorFill("黄");
    EXPECT_FALSE(Areas(pages[0].image, blue).empty());
    EXPECT_FALSE(Areas(pages[0].image, yellow).empty());
    // No bar may be in the green that one fill for every colour would use.
    EXPECT_TRUE(Areas(pages[0].image, QColor(0x3a, 0x9a, 0x5c)).empty());

    // Index of the first page of the all-reads table. If none is found it stays at pages.size(),
    // which the assert below rejects.
    std::size_t allReads = pages.size();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (pages[p].text.contains(QStringLiteral("全部识别记录（90）"))) {
            allReads = p;
            break;
        }
    }
    ASSERT_LT(allReads, pages.size());
    // Every row whole on one page: its plate, time and truth together, in each table once.
    const auto pagesWith = [&](const std::string& text, std::size_t from, std::size_t to) {
        std::vector<std::size_t> found;
        for (std::size_t p = from; p < to; ++p) {
            if (pages[p].text.contains(QString::fromStdString(text))) {
                found.push_back(p);
            }
        }
        return found;
    };
    std::map<std::size_t, int> picturedRows;
    for (const Read& read : reads) {
        SCOPED_TRACE(read.plate);
        // Each plate on exactly one page of the all-reads table, with its time on that same page,
        // shows the row was not split across pages.
        const auto inAll = pagesWith(read.plate, allReads, pages.size());
        ASSERT_EQ(inAll.size(), 1U);
        EXPECT_TRUE(pages[inAll[0]].text.contains(QString::fromStdString(read.time)));
        if (read.wrong) {
            // The wrong-reads table lies between the first page and the all-reads table.
            const auto inWrong = pagesWith(read.plate, 1, allReads);
            ASSERT_EQ(inWrong.size(), 1U);
            EXPECT_TRUE(pages[inWrong[0]].text.contains(QString::fromStdString(read.time)));
            EXPECT_TRUE(pages[inWrong[0]].text.contains(QString::fromStdString(read.truth)));
            // Counts the wrong rows on each page; each must bring one scene and one plate picture
            // to it.
            ++picturedRows[inWrong[0]];
        }
    }
    // Each wrong read's two pictures on its row's page, whole and in their own proportions.
    int scenes = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        // pdftotext drops the spaces between Chinese and digits.
        EXPECT_TRUE(QString(pages[p].text)
                        .remove(QLatin1Char(' '))
                        .contains(QStringLiteral("第%1页").arg(p + 1)));
        const std::vector<QRect> sceneAreas = Areas(pages[p].image, sceneColor);
        const std::vector<QRect> plateAreas = Areas(pages[p].image, plateColor);
        EXPECT_EQ(static_cast<int>(sceneAreas.size()), picturedRows[p]);
        EXPECT_EQ(static_cast<int>(plateAreas.size()), picturedRows[p]);
        for (const QRect& area : sceneAreas) {
            // The scene must stay within 0.06 of 640/360 ≈ 1.78. The smaller plate picture gets
            // 0.15 around 440/140 ≈ 3.14, since a pixel of blur weighs more in it.
            EXPECT_NEAR(double(area.width()) / area.height(), 640.0 / 360, 0.06)
                << area.width() << "x" << area.height();
            EXPECT_GT(area.width(), 100); // a picture one can see, not a thumbnail
        }
        for (const QRect& area : plateAreas) {
            EXPECT_NEAR(double(area.width()) / area.height(), 440.0 / 140, 0.15)
                << area.width() << "x" << area.height();
        }
        scenes += static_cast<int>(sceneAreas.size());
    }
    // The 23 scenes across all pages are every wrong read's picture, each found once.
    EXPECT_EQ(scenes, 23);
    // The colour column of every read: a box in the plate's colour beside its name.
    EXPECT_FALSE(Areas(pages[allReads].image, blue).empty());
    EXPECT_FALSE(Areas(pages[allReads].image, yellow).empty());
}

// Pixels that are plainly red: what a colour text that was obeyed as markup paints.
int RedPixels(const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return red;
}

TEST(JournalChartsTest, PlateColoursFromTheCameraAreShownAsTextNeverAsMarkup) {
    QTemporaryDir folder;
    const QString redPicture = folder.filePath(QStringLiteral("red.png"));
    QImage red(120, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(redPicture));
    // Colour names that are markup: a red heading, an image of a red picture on disk, and an image
    // of a device file. Shown as text, none of them paints red.
    const std::string colours[] = {
        "<h1><font color=red>BIG</font></h1>",
        "<img src=\"" + redPicture.toStdString() + "\">",
        "<img src=/dev/zero>",
    };
    for (const std::string& colour : colours) {
        SCOPED_TRACE(colour);
        JournalStatistics stats;
        stats.reads = 3;
        stats.readsPerColor = {{colour, 3}};
        // The chart as the report draws it, and as the statistics view shows it.
        EXPECT_EQ(RedPixels(RenderChart(MakeColorChart(stats), {600, 300})), 0);
        QChartView view(MakeColorChart(stats));
        view.resize(600, 300);
        EXPECT_EQ(RedPixels(view.grab().toImage()), 0);
        // The summary beside the charts shows the colour's text as sent.
        QLabel summary;
        summary.setText(StatisticsHtml(stats));
        QTextDocument shown;
        // Parsing the label's HTML again yields the plain text a user sees, which must contain the
        // colour string exactly, so its markup was escaped.
        shown.setHtml(summary.text());
        EXPECT_TRUE(shown.toPlainText().contains(QString::fromStdString(colour)));
    }
}

TEST(JournalChartsTest, ManyColoursBeyondTheMostReadAreOneBarAndOneEntry) {
    std::vector<JournalRow> rows;
    for (int i = 0; i < 3000; ++i) {
        JournalRow row;
        row.timeMs = i;
        row.confidence = 0.9;
        // 1000 blue reads, then 2000 colours read once each: 2001 colours in all.
        row.plateColor = i < 1000 ? "蓝" : "色" + std::to_string(i); // 2,000 colours read once
        rows.push_back(row);
    }
    const JournalStatistics stats = ComputeStatistics(rows);
    ASSERT_EQ(stats.readsPerColor.size(), 2001U);
    std::unique_ptr<QChart> chart(MakeColorChart(stats));
    const auto axes = chart->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    const QStringList categories = qobject_cast<QBarCategoryAxis*>(axes[0])->categories();
    // The most-read colours get a bar each, plus one more bar for the rest. The rest number 2001 −
    // ColorsShown = 1989.
    ASSERT_EQ(categories.size(), ColorsShown + 1);
    EXPECT_EQ(categories.front(), QStringLiteral("蓝"));
    EXPECT_EQ(categories.back(), QStringLiteral("其他（1989 种）"));
    // A set per bar, each holding only its own bar: 蓝 in blue, the rest together in grey.
    const QList<QBarSet*> bars =
        qobject_cast<QAbstractBarSeries*>(chart->series().front())->barSets();
    ASSERT_EQ(bars.size(), ColorsShown + 1);
    // Each bar set holds a value at every category but is non-zero only at its own, so bars are
    // coloured one by one. The blue set has 1000 at index 0 and 0 at index 1.
    EXPECT_EQ(bars.front()->at(0), 1000);
    EXPECT_EQ(bars.front()->at(1), 0);
    EXPECT_EQ(bars.front()->color(), PlateColorFill("蓝"));
    EXPECT_EQ(bars.back()->at(ColorsShown), 1989);
    // An unknown name has no fill (an invalid QColor).
    EXPECT_FALSE(PlateColorFill("色1999").isValid());
    const QString summary = StatisticsHtml(stats);
    EXPECT_TRUE(summary.contains(QStringLiteral("蓝 1000，"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("其他 1989 种 1989"))) << summary.toStdString();
    // The summary names only the shown colours and one "others" entry, so it stays under 1000
    // characters despite the 2001 colours.
    EXPECT_LT(summary.size(), 1000);
}

TEST(JournalChartsTest, PlateColoursAreKnownByTheirNamesAndNothingElse) {
    const QColor blue = PlateColorFill("蓝");
    const QColor yellow = PlateColorFill("黄");
    ASSERT_TRUE(blue.isValid() && yellow.isValid());
    // The blue channel must exceed twice the green.
    EXPECT_GT(blue.blue(), 2 * blue.green()); // blue, not the green of one colour for all
    EXPECT_GT(yellow.red(), 200);
    EXPECT_LT(yellow.blue(), 60);
    // A name matches with 色 or 牌 after it, with spaces around it, or in English. 黄绿 is a colour of
    // its own. 蓝天, unknown names and the empty text get no fill.
    const struct {
        std::string text;
        QColor expected;
    } cases[] = {
        {"蓝色", blue},
        {" 蓝牌 ", blue},
        {"Blue", blue},
        {"黄", yellow},
        {"黄绿", PlateColorFill("黄绿")},
        {"白", QColor(Qt::white)},
        {"蓝天", QColor()},
        {"未知", QColor()},
        {"", QColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlateColorFill(c.text), c.expected);
    }
    EXPECT_NE(PlateColorFill("黄绿"), yellow);
    EXPECT_NE(PlateColorFill("绿"), PlateColorFill("黄绿"));
}

// A rate is shown only once the first-to-last span reaches 3,600,000 ms. One millisecond less
// gives 样本不足 even for a plausible rate. The rate is shown with one decimal (12.25 → 12.3).
TEST(JournalChartsTest, ReadsPerHourOnlyOverAnHourOfReads) {
    const struct {
        std::int64_t spanMs;
        double perHour;
        QString shown;
    } cases[] = {
        {84'000, 434.1, QStringLiteral("样本不足")}, // 1.4 minutes
        {3'599'999, 40, QStringLiteral("样本不足")},
        {3'600'000, 40, QStringLiteral("40.0")},
        {7'200'000, 12.25, QStringLiteral("12.3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spanMs);
        JournalStatistics stats;
        stats.reads = 10;
        stats.firstMs = 1'765'785'600'000;
        stats.lastMs = *stats.firstMs + c.spanMs;
        stats.readsPerHour = c.perHour;
        EXPECT_EQ(ReadsPerHourText(stats), c.shown);
        EXPECT_TRUE(StatisticsHtml(stats).contains(c.shown));
    }
    // Statistics with no reads and no times give 样本不足.
    EXPECT_EQ(ReadsPerHourText(JournalStatistics{}), QStringLiteral("样本不足"));
}

// Before a report: the lane and installer are asked for in a small dialog, remembered for the
// next report, and Esc there ends it with nothing remembered and no file asked for.
TEST(ReportDetailsTest, AskedBeforeTheReportRememberedAndEscCancels) {
    QTemporaryDir settings;
    // User-scope INI settings go to a temporary folder, so remembered details neither come from
    // nor leave behind the real settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    TempJournal journal;
    FillJournal(journal, 3);
    const QString path = QString::fromStdString(journal.path());
    QWidget window;
    // Polls until the window has a visible ReportDetailsDialog child and returns it, or null on
    // timeout.
    const auto asked = [&] {
        ReportDetailsDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<ReportDetailsDialog*>();
            return dialog != nullptr && dialog->isVisible();
        }));
        return dialog;
    };

    // StartReport returns at once. The dialog appears through the event loop, which asked() keeps
    // running while it waits.
    StartReport(&window, path, {});
    ReportDetailsDialog* first = asked();
    ASSERT_NE(first, nullptr);
    auto* lane = first->findChild<QLineEdit*>(QStringLiteral("reportLane"));
    auto* installer = first->findChild<QLineEdit*>(QStringLiteral("reportInstaller"));
    ASSERT_TRUE(lane && installer);
    EXPECT_TRUE(lane->text().isEmpty());
    lane->setText(QStringLiteral("西门出口"));
    installer->setText(QStringLiteral("张工"));
    first->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // Next, where the report goes; Esc there writes nothing.
    QFileDialog* files = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        files = window.findChild<QFileDialog*>(QStringLiteral("reportFile"));
        return files != nullptr && files->isVisible();
    }));
    // Esc cancels choosing a file, so no report job may start.
    QTest::keyClick(files, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<QFileDialog*>() == nullptr; }));
    EXPECT_EQ(ReportJob::Running(), nullptr);

    StartReport(&window, path, {});
    ReportDetailsDialog* second = asked();
    ASSERT_NE(second, nullptr);
    lane = second->findChild<QLineEdit*>(QStringLiteral("reportLane"));
    // The details given the first time come back as defaults, although that report was cancelled
    // at the file dialog.
    EXPECT_EQ(lane->text(), QStringLiteral("西门出口"));
    EXPECT_EQ(second->findChild<QLineEdit*>(QStringLiteral("reportInstaller"))->text(),
              QStringLiteral("张工"));
    lane->setText(QStringLiteral("不要记住"));
    // Esc ends the details dialog. The changed lane must not be stored, and no file dialog
    // follows.
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.findChild<ReportDetailsDialog*>() == nullptr; }));
    EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr);
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("parklane"),
                     QStringLiteral("parklane"));
    EXPECT_EQ(stored.value(QStringLiteral("report/lane")).toString(), QStringLiteral("西门出口"));
}

TEST(JournalMenuTest, HistoryOpensTheJournalTheConsoleWrites) {
    TempJournal journal;
    FillJournal(journal, 3);
    QWidget window;
    QMenu menu;
    // The menu gets the journal path from this callback each time an action is triggered.
    AddJournalReaderActions(&menu, &window, [&] { return QString::fromStdString(journal.path()); });
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("历史记录…"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("生成报告…"));
    // Triggering the history action opens a HistoryWindow as a child of the given window.
    actions[0]->trigger();
    auto* history = window.findChild<HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->model()->rowCount(), 3);
}

TEST(LanectlJournalTest, StatsCsvAndReportWithoutAWindow) {
    TempJournal journal;
    FillJournal(journal, 40);
    QTemporaryDir out;
    const auto run = [&](const QStringList& args) {
        QProcess lanectl;
        // The child runs with the test's own environment.
        lanectl.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        lanectl.start(
            QStringLiteral(LANECTL_PATH),
            QStringList{QStringLiteral("journal"), QString::fromStdString(journal.path())} + args);
        EXPECT_TRUE(lanectl.waitForFinished(120000));
        EXPECT_EQ(lanectl.exitCode(), 0) << lanectl.readAllStandardError().toStdString();
        return QString::fromUtf8(lanectl.readAllStandardOutput());
    };
    const QString stats = run({QStringLiteral("stats")});
    EXPECT_TRUE(stats.contains(QStringLiteral("reads: 40\n"))) << stats.toStdString();
    // 36 right of 40 reads.
    EXPECT_TRUE(stats.contains(QStringLiteral("read accuracy: 90.0 %\n"))) << stats.toStdString();
    EXPECT_TRUE(stats.contains(QStringLiteral("lane: 东门入口\n")));
    // --plate 沪 keeps the odd rows: 20 of 40.
    EXPECT_TRUE(run({QStringLiteral("stats"), QStringLiteral("--plate"), QStringLiteral("沪")})
                    .contains(QStringLiteral("reads: 20\n")));

    run({QStringLiteral("export-csv"), out.filePath("reads.csv")});
    QFile csv(out.filePath("reads.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // A header line plus 40 reads, each line ending in CRLF: 41.
    EXPECT_EQ(csv.readAll().count("\r\n"), 41);

    // The report is given a base path, and both report.html and report.pdf are written beside it.
    const QString report = run({QStringLiteral("report"), out.filePath("report")});
    EXPECT_TRUE(report.contains(QStringLiteral("wrote 40 reads")));
    EXPECT_GT(QFileInfo(out.filePath("report.html")).size(), 0);
    EXPECT_GT(QFileInfo(out.filePath("report.pdf")).size(), 0);

    // A CSV file passed as a journal must be refused with exit status 1 and a message on standard
    // error.
    QProcess refused;
    refused.start(QStringLiteral(LANECTL_PATH),
                  {QStringLiteral("journal"), out.filePath("reads.csv"), QStringLiteral("stats")});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(refused.readAllStandardError())
                    .contains(QStringLiteral("不是车牌记录文件")));
}

// "lanectl journal PATH ARGS…", which is to end with status 0: its standard output.
QByteArray RunJournalCommand(const TempJournal& journal, const QStringList& args) {
    QProcess lanectl;
    lanectl.start(QStringLiteral(LANECTL_PATH),
                  QStringList{QStringLiteral("journal"), QString::fromStdString(journal.path())} +
                      args);
    EXPECT_TRUE(lanectl.waitForFinished(120000));
    // A crash counts as a failure even if the exit code happens to be 0.
    EXPECT_EQ(lanectl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lanectl.exitCode(), 0) << lanectl.readAllStandardError().toStdString();
    return lanectl.readAllStandardOutput();
}

TEST(LanectlJournalTest, JournalTextsReachTheTerminalAsEscapesAndExtremeTimesAreCounted) {
    TempJournal journal;
    // The journal's lane name is given ESC and BEL control characters, put in with SQL char().
    journal.Exec("UPDATE meta SET value = '东门' || char(27) || ']0;owned' || char(7)"
                 " WHERE key = 'lane'");
    JournalRow row;
    row.camera = "192.168.1.100";
    row.plate = "京A12345";
    row.confidence = 0.9;
    // Times at both ends of the 64-bit range must still be counted.
    row.timeMs = std::numeric_limits<std::int64_t>::min();
    row.plateColor = "\x1B[31m红";
    journal.Add(row);
    row.timeMs = std::numeric_limits<std::int64_t>::max();
    // 0xFF and 0xFE are never valid in UTF-8.
    row.plateColor = "\xFF\xFE蓝";
    journal.Add(row);
    const auto run = [&](const QStringList& args) { return RunJournalCommand(journal, args); };
    const QByteArray stats = run({QStringLiteral("stats")});
    EXPECT_FALSE(stats.contains('\x1B')) << stats.toStdString();
    EXPECT_FALSE(stats.contains('\x07'));
    EXPECT_FALSE(stats.contains('\xFF'));
    // In stats, control characters and invalid bytes appear as the text \xNN, never as the bytes
    // themselves.
    EXPECT_TRUE(stats.contains("lane: 东门\\x1B]0;owned\\x07\n")) << stats.toStdString();
    EXPECT_TRUE(stats.contains("\\x1B[31m红 1")) << stats.toStdString();
    EXPECT_TRUE(stats.contains("\\xFF\\xFE蓝 1")) << stats.toStdString();
    EXPECT_TRUE(stats.contains("reads: 2\n"));

    const QByteArray csv = run({QStringLiteral("export-csv"), QStringLiteral("-")});
    EXPECT_FALSE(csv.contains('\x1B')) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\\x1B[31m红"));
    // In the CSV, control characters are written as \xNN text. Each invalid byte becomes U+FFFD
    // (EF BF BD).
    EXPECT_TRUE(csv.contains("\xEF\xBF\xBD\xEF\xBF\xBD蓝"));
    // Valid UTF-8 throughout: decoding and encoding again gives the same bytes.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)).toUtf8(), csv.mid(3));
}

TEST(LanectlJournalTest, ASiteJournalGivesEachLaneAndOneLaneByName) {
    TempJournal journal;
    FillSiteJournal(journal);
    JournalRow hostile;
    // Ten minutes after the first read, with a lane name holding ESC.
    hostile.timeMs = 1'765'785'600'000 + 10 * 60'000;
    hostile.plate = "京A00007";
    hostile.lane = "3号\x1B[2J";
    journal.Add(hostile);
    const auto run = [&](const QStringList& args) {
        return QString::fromUtf8(RunJournalCommand(journal, args));
    };
    const QString stats = run({QStringLiteral("stats")});
    EXPECT_TRUE(stats.contains(QStringLiteral("reads: 7\n"))) << stats.toStdString();
    // 3 reads over the 4 minutes between lane 1's first and last read make 45.0 an hour, and lane
    // 2's 2 reads over 4 minutes make 30.0. The single unnamed read has no rate, shown as -.
    EXPECT_TRUE(stats.contains(QStringLiteral(
        "lanes:\n"
        "  1号入口: reads 3, wrong reads 1, read accuracy 66.7 %, reads per hour 45.0\n"
        "  2号出口: reads 2, wrong reads 0, read accuracy 100.0 %, reads per hour 30.0\n"
        "  (none): reads 1, wrong reads 0, read accuracy 100.0 %, reads per hour -\n"
        "  3号\\x1B[2J: reads 1,")))
        << stats.toStdString();
    // The lane and plate filters combine: only 京A00006 is in lane 2 and contains "06".
    const QString one =
        run({QStringLiteral("stats"), QStringLiteral("--lane"), QStringLiteral("2号出口"),
             QStringLiteral("--plate"), QStringLiteral("06")});
    EXPECT_TRUE(one.contains(QStringLiteral("reads: 1\n"))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("  2号出口: reads 1,"))) << one.toStdString();
    EXPECT_FALSE(one.contains(QStringLiteral("1号入口")));
    // An empty --lane value selects the reads with no lane: the header plus one row.
    const QString unnamed =
        run({QStringLiteral("export-csv"), QStringLiteral("-"), QStringLiteral("--lane"), {}});
    const QStringList lines = unnamed.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << unnamed.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(",lane")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("京A00004")));
    // The lane is the last column, so an empty lane leaves the row ending with a comma.
    EXPECT_TRUE(lines[1].endsWith(QLatin1Char(',')));
    // A journal of one lane says nothing of lanes.
    TempJournal single;
    FillJournal(single, 2);
    // A single-lane journal prints no lanes section.
    EXPECT_FALSE(RunJournalCommand(single, {QStringLiteral("stats")}).contains("lanes:"));
}

} // namespace
} // namespace parklane::journal
