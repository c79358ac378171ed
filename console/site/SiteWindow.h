// A whole car park in one window: the overview of every lane ("站点总览") and each lane's own
// console in a tab of its own, in the site file's order, with the "站点" menu that makes, opens,
// edits and saves the site file.
#pragma once

#include "camera/links/CameraLinks.h"
#include "site/SiteFile.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSettings;
class QTabWidget;
class QGridLayout;

namespace parklane {

class JournalControls;
class LaneSession;
class LaneTile;
class LaneWatch;
class TfmVideoStream;
struct PlateEvent;

// How often the overview's tiles are repainted at most.
inline constexpr std::chrono::milliseconds OverviewRefresh{250};

class SiteWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Setup {
        LinkOptions linkOptions = {};
        bool verbose = false; // the stream video's own messages (--verbose)
        // The picture folder; each lane writes its pictures into a folder of its own in it.
        QString pictureDir = {};
        // The capture file of the log; each lane records into its own file derived from it.
        QString recordPath = {};
        // The custom panels' saved buttons, one file for every lane; the user's own when empty.
        QString buttonsPath = {};
        // Where the last site and the open tab are remembered; nothing is when null.
        QSettings* settings = nullptr;
        // Opens a box with one text and returns at once; closed follows when it is closed.
        std::function<void(QWidget* parent, const QString& text, std::function<void()> closed)>
            showMessage = {};
        // Asks a yes/no question without waiting; answer follows with the choice.
        std::function<void(QWidget* parent, const QString& question,
                           std::function<void(bool yes)> answer)>
            confirm = {};
        // Asks for a site file to open (save false) or to save to (save true); chosen follows
        // with the path, or is dropped when cancelled.
        std::function<void(QWidget* parent, bool save, std::function<void(const QString&)> chosen)>
            choosePath = {};
        // What the console adds to a site window made from a lane's console ("站点"), once it is
        // built: its settings menu, and remote monitoring moving to the site's lanes.
        std::function<void(SiteWindow& window)> prepare = {};
    };

    explicit SiteWindow(Setup setup, QWidget* parent = nullptr);
    ~SiteWindow() override;

    // Reads the site file and puts its lanes up in place of those shown. A file that cannot be
    // used is refused in a box with its line and column, and nothing changes; the text of the
    // fault is returned (empty when opened).
    QString OpenSite(const QString& path);
    // Puts the site's lanes up, in place of those shown, as the site at path (empty: not yet
    // saved). A site two of whose lanes share a line is refused as a file with it is.
    QString UseSite(const Site& site, const QString& path);
    // Writes the site to its file; a file changed on disk since it was read is overwritten only
    // once the operator says so. done follows with the failure (empty when saved), or is dropped
    // when the operator keeps the file on disk.
    void SaveSite(std::function<void(const QString& failure)> done = {});
    // Opens the site remembered from the last run and shows the tab that was open; false when
    // none is remembered or it can no longer be opened (said in a box).
    bool Restore();
    // Writes the site to path, which becomes the site's file.
    QString SaveSiteAs(const QString& path);

    const Site& site() const { return site_; }
    const QString& path() const { return path_; }
    bool modified() const { return modified_; }

    void ConnectAll();    // "全部连接"
    void DisconnectAll(); // "全部断开"
    // Shows a lane's tab (0 is the first lane); any other number shows the overview.
    void ShowLane(int lane);
    // The lane whose tab is shown; -1 for the overview.
    int shownLane() const;

    int laneCount() const { return static_cast<int>(lanes_.size()); }
    TfmVideoStream* console(int lane) const;
    LaneSession* session(int lane) const;
    LaneTile* tile(int lane) const;
    LaneWatch* watch(int lane) const;
    QTabWidget* tabs() const { return tabs_; }
    JournalControls* journal() const { return journal_; }

    // Ends every lane as a stop signal asks: nothing waits; done follows once each lane's
    // connection is closed, with the failures joined (empty when none).
    void CloseForStop(std::function<void(const QString& failure)> done);

    // The capture file of a lane's log: the lane's number before the extension.
    static QString LaneRecordPath(const QString& recordPath, int lane);

    // "新建站点…" and "打开站点…": ask for the site, and put it up once it is made or chosen.
    void NewSite();
    void AskAndOpen();

signals:
    // A site's lanes were put up.
    void SiteOpened();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Lane;

    void BuildMenu();
    void BuildOverview();
    void ClearLanes();
    void AddLane(const SiteLane& lane, int index);
    void RefreshTiles();
    void ShowMessage(const QString& text);
    void UpdateTitle();
    void Remember();
    void JournalPlate(int lane, const PlateEvent& event);
    void EditSite();
    void Write(const QString& path, const std::function<void(const QString&)>& done);
    // The file's bytes now; empty when it cannot be read.
    static QByteArray FileBytes(const QString& path);

    Setup setup_;
    QTabWidget* tabs_ = nullptr;
    QWidget* overview_ = nullptr;
    QGridLayout* tileGrid_ = nullptr;
    QTimer refresh_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    JournalControls* journal_ = nullptr;
    Site site_;
    QString path_;
    QByteArray readBytes_; // the file as it was when read or last written
    bool modified_ = false;
    bool closing_ = false;
    bool clearing_ =
        false; // lanes are being taken down: their tabs' changes are not the operator's
};

// Puts a "站点" button into the status bar of the console of one lane, with "新建站点…" and
// "打开站点…": the site made or opened comes up in a site window of its own, and the one lane's
// console then closes as "关闭" closes it. Nothing else of the console changes.
void InstallSiteEntry(QMainWindow& console, SiteWindow::Setup setup);

} // namespace parklane
