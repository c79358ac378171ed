// The read-only monitor: every site and lane heard of on the broker as the overview's tiles,
// grouped by site, fed by a subscriber to parklane/+/+/# on a thread of its own. It sends
// nothing to any lane.
#pragma once

#include "console/MqttControls.h"
#include "console/RemoteSettings.h"
#include "console/monitor/MonitorBoard.h"
#include "fleet/MqttAddress.h"

#include <QByteArray>
#include <QMainWindow>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QGroupBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;
struct mosquitto;
struct mosquitto_message;

namespace parklane {

// Subscribes to the console's topics and hands each message to the window's thread. Messages
// over the size cap, and those past a bound of messages (and of bytes) not yet taken, are dropped
// on the network's thread and counted, so that a flood cannot queue without end.
class MonitorSubscriber : public QObject {
    Q_OBJECT
public:
    struct Settings {
        fleet::MqttAddress address;
        std::string password;
        std::string caFile;
    };
    static constexpr int MaxPending = 10000;
    static constexpr std::size_t MaxPendingBytes = std::size_t{64} << 20;

    explicit MonitorSubscriber(Settings settings, QObject* parent = nullptr);
    ~MonitorSubscriber() override;
    // Connects (again and again while the broker is away); false with why when it cannot start.
    bool Start(QString& why);

signals:
    void Received(const QByteArray& topic, const QByteArray& payload);
    // Messages dropped on the network's thread (too long, or too many waiting): how many since
    // the last time it was said, and why the last one was. At most one is on its way at a time.
    void Dropped(const QString& why, int count);
    void StatusChanged(const QString& text, bool failure);

private:
    static void OnConnect(mosquitto* mosq, void* self, int code);
    static void OnDisconnect(mosquitto* mosq, void* self, int code);
    static void OnMessage(mosquitto* mosq, void* self, const mosquitto_message* message);
    void Drop(const QString& why);

    Settings settings_;
    mosquitto* mosq_ = nullptr;
    bool looping_ = false;
    std::atomic<int> pending_{0};
    std::atomic<std::size_t> pendingBytes_{0};
    std::atomic<int> dropped_{0};
    std::atomic<bool> refused_{false}; // the broker refused the last login
    std::mutex dropMutex_;
    QString dropWhy_;
};

class MonitorWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        std::size_t maxTiles = MonitorBoard::DefaultMaxTiles;
        qint64 quietAfterMs = 10 * 60 * 1000; // a lane heard of nothing this long is red
    };

    explicit MonitorWindow(Options options, QWidget* parent = nullptr);

    // One message as it came from the broker.
    void Take(const QByteArray& topic, const QByteArray& payload);
    // Checks which lanes have gone quiet (also done by the window's own timer).
    void CheckQuiet();
    void ShowStatus(const QString& text, bool failure);
    void NoteDropped(const QString& why, int count = 1);

    const MonitorBoard& board() const { return board_; }
    // The tile of site's lane; nullptr when there is none.
    class LaneTile* tile(const QString& site, const QString& lane) const;
    QGroupBox* siteBox(const QString& site) const;
    int refused() const { return refused_; }

private:
    void Sync(const QString& site);

    Options options_;
    MonitorBoard board_;
    QVBoxLayout* sitesLayout_;
    QLabel* connection_;
    QLabel* refusedLabel_;
    struct SiteView {
        QGroupBox* box = nullptr;
        QGridLayout* grid = nullptr;
        std::map<QString, class LaneTile*> tiles;
    };
    std::map<QString, SiteView> views_;
    int refused_ = 0;
    bool toldTooMany_ = false;
    QString lastFailure_;
};

// The broker a monitor watches, as the command line or the "远程监控" settings give it.
struct MonitorConnection {
    QString url;          // mqtt:// or mqtts://, with the user before an at sign
    QString caFile;       // mqtts: the CA that signed the broker's certificate; empty: the system's
    QString passwordFile; // the file of the user's password; empty: the secret store
    qint64 quietAfterMs = MonitorWindow::Options{}.quietAfterMs;
};

// Opens the read-only monitor of the broker in a window of its own, shown, which deletes itself
// (and its subscriber) when closed, and goes with owner when there is one; the subscriber starts
// once the password is known (at once from its file, later from the secret store through read,
// ReadMqttPassword when empty). Null, with why, when the address or the password file cannot be
// used.
MonitorWindow* OpenMonitor(const MonitorConnection& connection, QString& why,
                           QWidget* owner = nullptr, MqttPasswordReader read = {});

// "远程监控" in a console's menu: the monitor of the broker of the settings, with their quiet
// time, in a window of its own that goes with the console's; a broker that cannot be used is
// said in a box.
void OpenMonitorFor(QWidget* parent, const RemoteSettings& settings);

} // namespace parklane
