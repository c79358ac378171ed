// The parklane executable ended politely while a plate of the virtual camera is on its way to the
// journal: it exits with status 0, and its journal holds every plate it had taken, as it says on
// stderr.
#include "PtyPair.h"
#include "journal/JournalSchema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using parklane::journal::JournalAccess;
using parklane::journal::JournalDb;
using parklane::journal::Statement;

// The rows of the journal, or -1 while it cannot be read yet (not created, or busy).
long long Rows(const std::string& path) {
    try {
        JournalDb db = parklane::journal::OpenJournal(path, JournalAccess::ReadOnly);
        Statement count(db.get(), "SELECT count(*) FROM plates", path);
        return count.Step() ? count.Int(0) : -1;
    } catch (const parklane::journal::JournalError&) {
        return -1;
    }
}

// Starts the console offscreen with "--connect", its pictures and its journal in folder, and
// the given link options.
void StartConsole(QProcess& parklane, const QTemporaryDir& folder, const QString& journal,
                  const QStringList& link) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The link choice the window remembers goes here, not to the user's settings.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
    parklane.setProcessEnvironment(environment);
    parklane.start(QStringLiteral(PARKLANE_PATH),
                   link + QStringList{QStringLiteral("--connect"), QStringLiteral("--picture-dir"),
                                      folder.path(), QStringLiteral("--journal"), journal});
}

// Waits until the console has written the file, has ended, or the time is up.
void WaitForFile(const QProcess& parklane, const QString& file, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!QFileInfo::exists(file) && parklane.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }
}

TEST(ParklaneStop, AStopSignalEndsWithStatusZeroAndEveryTakenPlateJournalled) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString journal = folder.filePath(QStringLiteral("lane.journal"));
        QProcess parklane;
        StartConsole(parklane, folder, journal,
                     {QStringLiteral("--link"), QStringLiteral("virtual"),
                      QStringLiteral("--car-interval"), QStringLiteral("0.1")});
        ASSERT_TRUE(parklane.waitForStarted(60000));

        // The first car's close-up is written while its plate event is being handled, before
        // the event reaches the journal: the signal comes while that plate is on its way.
        const QString closeUp = folder.filePath(QStringLiteral("ParkPlateIn.JPG"));
        WaitForFile(parklane, closeUp, 120s);
        ASSERT_TRUE(QFileInfo::exists(closeUp)) << parklane.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(parklane.processId()), signal), 0);
        ASSERT_TRUE(parklane.waitForFinished(120000));
        const QString err = QString::fromUtf8(parklane.readAllStandardError());
        EXPECT_EQ(parklane.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(parklane.exitCode(), 0) << err.toStdString();

        const QRegularExpression said(
            QStringLiteral("parklane: journal (.+): (\\d+) plates? written since it was opened, "
                           "none left unwritten\\n"));
        const QRegularExpressionMatch match = said.match(err);
        ASSERT_TRUE(match.hasMatch()) << err.toStdString();
        EXPECT_EQ(match.captured(1), journal);
        EXPECT_GE(match.captured(2).toLongLong(), 1);
        EXPECT_EQ(Rows(journal.toStdString()), match.captured(2).toLongLong());
    }
}

// The process ids of a process's children.
QList<pid_t> Children(qint64 pid) {
    QList<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& id : file.readAll().split(' ')) {
                if (!id.trimmed().isEmpty()) {
                    children << static_cast<pid_t>(id.trimmed().toInt());
                }
            }
        }
    }
    return children;
}

// Sends the stop signal and checks that the console ends by itself with status 0 and its
// journal finished; one that does not end is killed. Returns its error output.
QString ExpectStoppedBy(QProcess& parklane, int signal) {
    EXPECT_EQ(::kill(static_cast<pid_t>(parklane.processId()), signal), 0);
    const bool ended = parklane.waitForFinished(60000);
    if (!ended) {
        parklane.kill();
        parklane.waitForFinished(10000);
    }
    const QString err = QString::fromUtf8(parklane.readAllStandardError());
    EXPECT_TRUE(ended) << "still running after the stop signal\n" << err.toStdString();
    EXPECT_EQ(parklane.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(parklane.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("parklane: journal (.+): \\d+ plates? written "
                                                  "since it was opened, none left unwritten\n"))
                    .match(err)
                    .hasMatch())
        << err.toStdString();
    return err;
}

// A camera plugin's host that dies while connected: a stop signal still ends the console with
// status 0 and its journal finished, with no box left waiting.
TEST(ParklaneStop, AStopSignalEndsTheConsoleAfterItsCameraHostDied) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString journal = folder.filePath(QStringLiteral("lane.journal"));
        QProcess parklane;
        StartConsole(parklane, folder, journal,
                     {QStringLiteral("--link"),
                      QStringLiteral("plugin:%1,car-interval=0.1").arg(VIRTUAL_PLUGIN_PATH)});
        ASSERT_TRUE(parklane.waitForStarted(60000));

        // "--connect" starts the host; once a car's plate came through, the camera is connected,
        // and the host is killed as a crashing plugin takes it down; the console reaps it.
        const QString closeUp = folder.filePath(QStringLiteral("ParkPlateIn.JPG"));
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        WaitForFile(parklane, closeUp, 120s);
        ASSERT_TRUE(QFileInfo::exists(closeUp)) << parklane.readAllStandardError().toStdString();
        const QList<pid_t> hosts = Children(parklane.processId());
        ASSERT_EQ(hosts.size(), 1) << parklane.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(hosts[0], SIGKILL), 0);
        while (Children(parklane.processId()).contains(hosts[0]) &&
               std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(20);
        }
        ASSERT_FALSE(Children(parklane.processId()).contains(hosts[0]));

        ExpectStoppedBy(parklane, signal);
    }
}

// Whether the process has the file open.
bool HasOpen(qint64 pid, const QString& file) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() == file) {
            return true;
        }
    }
    return false;
}

// The serial adapter is pulled out while connected: a stop signal ends the console with status 0.
TEST(ParklaneStop, AStopSignalEndsTheConsoleAfterItsSerialAdapterWasPulled) {
    parklane::test::PtyPair pty([](const std::string& what) { ADD_FAILURE() << what; });
    ASSERT_TRUE(pty.ready()) << "socat is needed";
    const QString device = QFileInfo(pty.a()).symLinkTarget();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString journal = folder.filePath(QStringLiteral("lane.journal"));
    QProcess parklane;
    StartConsole(parklane, folder, journal,
                 {QStringLiteral("--link"), QStringLiteral("serial:%1,115200").arg(pty.a())});
    ASSERT_TRUE(parklane.waitForStarted(60000));
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    const auto waitFor = [&](const std::function<bool()>& done) {
        while (!done() && parklane.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(20);
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return HasOpen(parklane.processId(), device); }))
        << parklane.readAllStandardError().toStdString();
    pty.Close();
    // The console notices the hang-up and lets go of the port.
    ASSERT_TRUE(waitFor([&] { return !HasOpen(parklane.processId(), device); }));

    ExpectStoppedBy(parklane, SIGTERM);
}

} // namespace
