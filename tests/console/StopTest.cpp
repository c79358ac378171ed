// The parklane executable ended politely while a plate of the virtual camera is on its way to the
// journal: it exits with status 0, and its journal holds every plate it had taken, as it says on
// stderr.
#include "JournalSchema.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <chrono>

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

TEST(ParklaneStop, AStopSignalEndsWithStatusZeroAndEveryTakenPlateJournalled) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString journal = folder.filePath(QStringLiteral("lane.journal"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The link choice the window remembers goes here, not to the user's settings.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        QProcess parklane;
        parklane.setProcessEnvironment(environment);
        parklane.start(QStringLiteral(PARKLANE_PATH),
                       {QStringLiteral("--link"), QStringLiteral("virtual"),
                        QStringLiteral("--connect"), QStringLiteral("--car-interval"),
                        QStringLiteral("0.1"), QStringLiteral("--picture-dir"), folder.path(),
                        QStringLiteral("--journal"), journal});
        ASSERT_TRUE(parklane.waitForStarted(60000));

        // The first car's close-up is written while its plate event is being handled, before
        // the event reaches the journal: the signal comes while that plate is on its way.
        const QString closeUp = folder.filePath(QStringLiteral("ParkPlateIn.JPG"));
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!QFileInfo::exists(closeUp) && parklane.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(20);
        }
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

} // namespace
