// The parklane executable run as a process: help, the version, option errors and a missing
// display, each answered before the window system is opened, in one line, with its exit status.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace {

// Result of one run: status stays -1 when the process crashed or was killed after the wait ran
// out, and out and err stay empty on a timeout.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// None strips every display variable from the child's environment; Offscreen strips them and then
// sets QT_QPA_PLATFORM to offscreen.
enum class Display { None, Offscreen };

// Runs parklane with no display at all, or on the offscreen platform.
Outcome Parklane(const QStringList& arguments, Display display,
                 const QString& platformVariable = QString()) {
    // The child starts from the test runner's own environment, so a display inherited from the
    // runner's desktop would hide the no-display paths; all three variables are removed before
    // anything is added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The else branch means platformVariable only applies without a display: with Offscreen it is
    // ignored, and an empty string adds nothing.
    if (display == Display::Offscreen) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else if (!platformVariable.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platformVariable);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PARKLANE_PATH), arguments);
    Outcome run;
    // Every case here ends on its own at once; the wait is generous for a loaded machine.
    if (!process.waitForFinished(60000)) {
        // The child is killed and reaped on a timeout, so no stray parklane outlives the test; the
        // returned status of -1 fails every expected exit code.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also maps to -1, so a crash can never pass as the 0, 1 or 2 the tests expect.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both channels are read only after the process has finished; standard output and standard
    // error are kept apart, so each test can require the other one to be empty.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ParklaneOptions, HelpAndVersionAnswerWithoutADisplay) {
    const Outcome help = Parklane({QStringLiteral("--help")}, Display::None);
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--link", "--picture-dir", "--car-interval", "--help-all", "--version"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    }
    // Plain --help leaves out Qt's own options; --help-all adds them after the same text, which
    // the startsWith check below requires.
    EXPECT_FALSE(help.out.contains(QLatin1String("-platform")));

    const Outcome all = Parklane({QStringLiteral("--help-all")}, Display::None);
    EXPECT_EQ(all.status, 0);
    EXPECT_TRUE(all.out.startsWith(help.out));
    for (const char* option : {"-platform", "-display", "-style", "-qwindowgeometry"}) {
        EXPECT_TRUE(all.out.contains(QLatin1String(option))) << option;
    }

    for (const char* option : {"--version", "-v"}) {
        const Outcome version = Parklane({QLatin1String(option)}, Display::None);
        EXPECT_EQ(version.status, 0) << option;
        // The version macro is joined to the literal at compile time, so the line must begin with
        // the program name, a space and the built version.
        EXPECT_TRUE(version.out.startsWith(QStringLiteral("parklane " PARKLANE_VERSION)))
            << version.out.toStdString();
        // Exactly one newline means the answer is a single line.
        EXPECT_EQ(version.out.count(QLatin1Char('\n')), 1);
    }
}

TEST(ParklaneOptions, ErrorsAreOneLineWithExitTwoDisplayOrNot) {
    // Each list is one wrong invocation: an unknown option, a value that is not a number, a
    // negative one, a zero timeout, a folder that does not exist, an option missing its value, and
    // a stray argument.
    const QStringList wrong[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--car-interval"), QStringLiteral("soon")},
        {QStringLiteral("--car-interval"), QStringLiteral("-1")},
        {QStringLiteral("--plugin-timeout"), QStringLiteral("0")},
        {QStringLiteral("--picture-dir"), QStringLiteral("/nonexistent/parklane")},
        {QStringLiteral("--link")},
        {QStringLiteral("stray")},
    };
    for (const QStringList& arguments : wrong) {
        // Each error is tried with and without a display, so option errors must be found before
        // the platform's choice can change the outcome.
        for (const Display display : {Display::None, Display::Offscreen}) {
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString() +
                         (display == Display::None ? " without a display" : " offscreen"));
            const Outcome run = Parklane(arguments, display);
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("parklane: "))) << run.err.toStdString();
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}

TEST(ParklaneOptions, WithoutADisplayOneLineSaysHowToRunItAndExitsOne) {
    struct Case {
        const char* name;
        QStringList arguments;
        QString platformVariable;
    };
    // Neither an X11 request through the variable nor -platform naming two platforms joined by a
    // semicolon gets past the missing display; each still exits 1 with the same text.
    const Case cases[] = {
        {"no options", {}, {}},
        {"good options", {QStringLiteral("--car-interval"), QStringLiteral("0")}, {}},
        {"X11 asked for", {}, QStringLiteral("xcb")},
        {"X11 then Wayland", {QStringLiteral("-platform"), QStringLiteral("xcb;wayland")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Parklane(c.arguments, Display::None, c.platformVariable);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, QStringLiteral("parklane: no display to open the window on; run it "
                                          "under a virtual display: xvfb-run -a parklane\n"));
    }
}

TEST(ParklaneOptions, QtsOwnOptionsAreAcceptedBeforeTheWindowSystemOpens) {
    // Without a display in the environment, -platform offscreen is what lets the console start;
    // the wrong link after it shows that the options were read past Qt's own.
    const Outcome run = Parklane({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                  QStringLiteral("--style=Fusion"), QStringLiteral("--link"),
                                  QStringLiteral("udp:4001")},
                                 Display::None);
    // Exit 2 is the option-error code from the test above, not the no-display exit 1, so the run
    // reached the link check after offscreen was accepted.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("link udp:4001 is not available")))
        << run.err.toStdString();
}

} // namespace
