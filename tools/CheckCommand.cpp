// "lanectl check": runs every step of a checklist that needs no operator on a lane, one line per
// step, and the handover report when asked.
#include "tools/CheckCommand.h"

#include "camera/QtBytes.h"
#include "camera/links/LinkAddress.h"
#include "checks/report/HandoverReport.h"
#include "checks/run/CheckRunner.h"
#include "options/NumberRules.h"
#include "protocol/HexText.h"
#include "protocol/LogLines.h"
#include "session/LaneSession.h"
#include "tools/Arguments.h"
#include "tools/LinkCommands.h"
#include "tools/SiteLane.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace parklane::lanectl {

namespace {

// Fields left empty take their defaults later from the site file or the checklist. ipGiven tells a
// typed --ip apart from the default 127.0.0.1.
struct CheckOptions {
    std::optional<std::string> checklist;
    std::string link;
    std::optional<SystemType> system;
    std::optional<std::string> address;
    std::optional<std::string> report;
    std::string ip = "127.0.0.1";
    bool ipGiven = false;
    bool json = false;
    SiteLaneOptions siteLane;
};

// One lane the run covers: the --link given, or a lane of the --site file.
struct CheckTarget {
    // An empty lane name marks a bare --link; lines and the JSON then carry no lane name.
    std::string lane; // the lane's name; empty for a bare --link
    LinkAddress address;
    std::string link; // the link as the lines and the report name it
    std::string ip;
    std::optional<SystemType> system;
    std::optional<std::string> controllerAddress;
};

// Every argument must be an option of CheckSubcommand's table, so the command takes no positional
// arguments. --json is the only option without a value, which is why a null value sets json. When
// an option is repeated, the last one wins.
CheckOptions ParseCheckOptions(Args args) {
    CheckOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionInfo& option = RequireOption(CheckSubcommand, args[i]);
        if (option.value == nullptr) {
            o.json = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        const std::string& value = args[++i];
        const std::string name = option.name;
        if (name == "checklist") {
            o.checklist = value;
        } else if (name == "link") {
            o.link = value;
        } else if (name == "system") {
            if (value != "simple" && value != "standard") {
                throw UsageError("--system " + Quoted(value) + " is neither simple nor standard");
            }
            o.system = value == "simple" ? SystemType::Simple : SystemType::Standard;
        } else if (name == "address") {
            // The address is kept as the decimal text of its low byte: "0x101" gives "1" and 300
            // gives "44".
            o.address =
                std::to_string(ParseNumberArgument(value, rules::ByteField, "--address") & 0xFF);
        } else if (name == "report") {
            o.report = value;
        } else if (name == "ip") {
            o.ip = value;
            o.ipGiven = true;
        } else {
            // Only --site and --lane reach here; TakeSiteLaneOption's result is not needed because
            // every other name has a branch above.
            TakeSiteLaneOption("--" + name, value, o.siteLane);
        }
    }
    // Either --link or --site/--lane must be given; the rest of the rules are checked in
    // CheckTargets.
    if (o.link.empty() && !o.siteLane.given()) {
        throw UsageError("missing --link LINK (virtual, tcp:HOST:PORT, serial:DEVICE[,BAUD] or "
                         "plugin:PATH[,CONFIG])");
    }
    return o;
}

// The lanes to run, in the site file's order: a --site without --lane covers every lane of it.
std::vector<CheckTarget> CheckTargets(const CheckOptions& o) {
    // Without site options the run is one target, named by its link and with the system and
    // address taken from the options.
    if (!o.siteLane.given()) {
        LinkAddress address;
        try {
            address = ParseLinkAddress(o.link, {.allowHost = true});
        } catch (const LinkAddressError& e) {
            throw UsageError(e.what());
        }
        return {{.lane = {},
                 .address = address,
                 .link = o.link,
                 .ip = o.ip,
                 .system = o.system,
                 .controllerAddress = o.address}};
    }
    // A site gives each lane its own system and address, so giving them on the command line as
    // well is refused.
    if (o.system || o.address) {
        throw UsageError("--site names each lane's system and controller address: give it "
                         "without --system and --address");
    }
    std::vector<SiteLane> lanes;
    // A --lane (with or without --site) picks one lane, and RequireSiteLane is told whether --link
    // or --ip was also given; --site alone runs every lane and refuses --link and --ip here.
    if (!o.siteLane.lane.empty() || o.siteLane.site.empty()) {
        lanes.push_back(RequireSiteLane(o.siteLane, !o.link.empty() || o.ipGiven));
    } else {
        if (!o.link.empty() || o.ipGiven) {
            throw UsageError("--site names each lane's link and camera: give it without --link "
                             "and --ip");
        }
        lanes = RequireSite(o.siteLane.site).lanes;
    }
    std::vector<CheckTarget> targets;
    for (const SiteLane& lane : lanes) {
        const LinkAddress address = LaneLineAddress(lane);
        targets.push_back({.lane = lane.name,
                           .address = address,
                           .link = FormatLinkAddress(address),
                           .ip = lane.camera.empty() ? std::string("127.0.0.1") : lane.camera,
                           .system = lane.system,
                           .controllerAddress = std::to_string(lane.address)});
    }
    return targets;
}

Checklist LoadChecklist(const CheckOptions& o, std::optional<SystemType> system) {
    try {
        // Without --checklist the default list of the lane's system is used, Standard when no
        // system is known.
        if (!o.checklist) {
            return DefaultChecklist(system.value_or(SystemType::Standard));
        }
        // The file is read whole, once for each target. An unreadable file and a ChecklistError
        // both end as usage errors.
        std::ifstream file(*o.checklist, std::ios::binary);
        if (!file) {
            throw UsageError("cannot read the checklist " + Quoted(*o.checklist));
        }
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        return ReadChecklist(text, *o.checklist);
    } catch (const ChecklistError& e) {
        throw UsageError(e.what());
    }
}

// Any outcome other than the three named ones, such as Running or Waiting, is shown as "NOT RUN".
const char* OutcomeWord(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Passed:
        return "PASS";
    case StepOutcome::Failed:
        return "FAIL";
    case StepOutcome::Skipped:
        return "SKIP";
    default:
        return "NOT RUN";
    }
}

// For example "FAIL A3 name (120 ms): reason"; the latency appears only when measured, and only
// the reason is escaped.
std::string StepLine(const StepRecord& s) {
    std::string line = std::string(OutcomeWord(s.outcome)) + " " + s.label.toStdString() + " " +
                       s.name.toStdString();
    if (s.latencyMs) {
        line += " (" + std::to_string(*s.latencyMs) + " ms)";
    }
    if (!s.reason.isEmpty()) {
        line += ": " + EscapedForMessage(s.reason.toStdString());
    }
    return line;
}

nlohmann::json StepJson(const StepRecord& s) {
    nlohmann::json step = {{"label", s.label.toStdString()},
                           {"name", s.name.toStdString()},
                           {"line", s.line},
                           {"result", OutcomeWord(s.outcome)},
                           {"reason", s.reason.toStdString()}};
    // A step with no measured latency gets null rather than a missing key.
    step["latency_ms"] = s.latencyMs ? nlohmann::json(*s.latencyMs) : nlohmann::json();
    nlohmann::json traffic = nlohmann::json::array();
    for (const TrafficEntry& t : s.traffic) {
        // Each frame carries its time in ISO form with milliseconds, "sent" or "received", and its
        // bytes as hex.
        traffic.push_back({{"at", t.at.toString(Qt::ISODateWithMs).toStdString()},
                           {"direction", t.sent ? "sent" : "received"},
                           {"hex", HexBytes(AsByteView(t.bytes))}});
    }
    step["frames"] = traffic;
    return step;
}

// What one lane's run came to.
struct LaneOutcome {
    LaneRun run;
    std::vector<std::string> failed;
    int ran = 0;
};

// Opens the lane's line, runs every step on it and closes it again; step lines go to out as they
// end. A line that cannot be opened ends the whole command.
LaneOutcome RunLane(QGuiApplication& app, const CheckTarget& target, const Checklist& checklist,
                    const QString& pictureDir, bool json, std::ostream& out) {
    // Two connections last only while the line opens: any session message is taken as the failure
    // and ends the wait, and a state change ends it once the session is connected and no longer
    // connecting.
    LaneSession session({.link = target.address, .pictureDir = pictureDir});
    std::optional<QString> failure;
    const QMetaObject::Connection told =
        QObject::connect(&session, &LaneSession::Message, &app, [&](const QString& text) {
            failure = text;
            app.quit();
        });
    const QMetaObject::Connection changed =
        QObject::connect(&session, &LaneSession::StateChanged, &app, [&] {
            if (session.connected() && session.linkStatus().state != LinkState::Connecting) {
                app.quit();
            }
        });
    session.Connect(QString::fromStdString(target.ip));
    // Connect may settle before control returns here, and then no signal would end the loop, so
    // exec runs only when the line is still unsettled.
    if (!(session.connected() && session.linkStatus().state != LinkState::Connecting)) {
        app.exec();
    }
    // The session's own message is preferred as the reason; otherwise the link status's reason is
    // used.
    if (failure || session.linkStatus().state != LinkState::Open) {
        throw std::runtime_error((target.lane.empty() ? "" : "lane " + target.lane + ": ") +
                                 "cannot open " + target.link +
                                 SystemReason(failure ? failure->toStdString()
                                                      : session.linkStatus().reason.toStdString()));
    }
    // From here on the run's steps take the line's failures, each as its own.
    QObject::disconnect(told);
    QObject::disconnect(changed);
    QObject::connect(&session, &LaneSession::Message, &session, &LaneSession::MessageClosed);

    LaneSettings lane;
    // The system is taken from the target if known, else from the checklist, else Standard; the
    // controller address is the target's, else the checklist's.
    lane.system = target.system ? target.system : checklist.system.value_or(SystemType::Standard);
    lane.controllerAddress = target.controllerAddress.value_or(checklist.controllerAddress);
    lane.screenType = ScreenType::ThreeLines;
    lane.voiceType = VoiceType::Speech;
    lane.cameraIp = target.ip;
    CheckRunner runner(session, checklist, {.lane = lane, .operatorPresent = false});
    std::string outputFailure;
    // In text mode only steps that have ended are printed. A failed write stops the runner, and
    // the failure is rethrown once the loop has ended.
    QObject::connect(&runner, &CheckRunner::StepChanged, &app, [&](int index) {
        const StepRecord& s = runner.records()[static_cast<std::size_t>(index)];
        if (json || s.outcome == StepOutcome::Running || s.outcome == StepOutcome::Waiting) {
            return;
        }
        out << StepLine(s) << '\n';
        outputFailure = FlushOutput(out);
        if (!outputFailure.empty()) {
            runner.Stop();
        }
    });
    // The loop runs until every step has ended or the runner has been stopped.
    QObject::connect(&runner, &CheckRunner::Finished, &app, &QCoreApplication::quit);
    runner.RunAll();
    app.exec();
    if (!outputFailure.empty()) {
        throw OutputError(outputFailure);
    }

    LaneOutcome outcome;
    for (const StepRecord& s : runner.records()) {
        outcome.ran += s.outcome == StepOutcome::Passed || s.outcome == StepOutcome::Failed ? 1 : 0;
        if (s.outcome == StepOutcome::Failed) {
            outcome.failed.push_back(s.label.toStdString() + " " + s.name.toStdString());
        }
    }
    const QString link = QString::fromStdString(target.link);
    // The run is named by its lane, or by its link when there is no lane.
    outcome.run =
        LaneRunOf(runner, target.lane.empty() ? link : QString::fromStdString(target.lane), link);
    session.Disconnect();
    return outcome;
}

// All targets and checklists are resolved before any Qt object exists, so every usage error comes
// before any lane is opened.
int RunCheck(Args args, std::ostream& out) {
    const CheckOptions o = ParseCheckOptions(args);
    const std::vector<CheckTarget> targets = CheckTargets(o);
    std::vector<Checklist> checklists;
    for (const CheckTarget& target : targets) {
        checklists.push_back(LoadChecklist(o, target.system));
    }
    // The site file is read again here just for its name, which heads the report.
    const std::string siteName =
        o.siteLane.site.empty() ? std::string() : RequireSite(o.siteLane.site).name;

    // The virtual camera draws its pictures and the report its pages with Qt Gui, with no
    // display at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int argc = 1;
    char name[] = "lanectl";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // The pictures stay until the report has taken them; each lane has a folder of its own.
    QTemporaryDir pictures;
    std::vector<LaneOutcome> outcomes;
    bool allPassed = true;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const CheckTarget& target = targets[i];
        if (!target.lane.empty() && !o.json) {
            out << "lane " << EscapedForMessage(target.lane) << " on " << target.link << '\n';
        }
        // Pictures go in a folder named by the lane's index: 0, 1, and so on.
        const QString pictureDir = QDir(pictures.path()).filePath(QString::number(i));
        QDir().mkpath(pictureDir);
        outcomes.push_back(RunLane(app, target, checklists[i], pictureDir, o.json, out));
        const LaneOutcome& lane = outcomes.back();
        const Checklist& checklist = checklists[i];
        // A single failed step in any lane makes the exit status ExitNegative, even though every
        // lane still runs.
        allPassed = allPassed && lane.failed.empty();
        if (o.json) {
            nlohmann::json result = {{"checklist", checklist.name}, {"version", checklist.version}};
            if (!target.lane.empty()) {
                result["lane"] = target.lane;
            }
            nlohmann::json steps = nlohmann::json::array();
            for (const StepRecord& s : lane.run.steps) {
                steps.push_back(StepJson(s));
            }
            result["steps"] = steps;
            result["failed"] = lane.failed;
            result["passed"] = lane.failed.empty();
            out << result.dump() << '\n';
        } else {
            // With 5 steps run and one failed: "NAME VERSION: 4 of 5 steps run passed; failed: [A3
            // name]".
            std::string summary =
                (target.lane.empty() ? "" : EscapedForMessage(target.lane) + ": ") +
                checklist.name + " " + checklist.version + ": " +
                std::to_string(lane.ran - static_cast<int>(lane.failed.size())) + " of " +
                std::to_string(lane.ran) + " steps run passed";
            if (!lane.failed.empty()) {
                summary += "; failed:";
                for (const std::string& f : lane.failed) {
                    summary += " [" + f + "]";
                }
            }
            out << summary << '\n';
        }
        // Each lane's result is flushed before the next lane opens, so a failed write stops the
        // run there.
        if (const std::string f = FlushOutput(out); !f.empty()) {
            throw OutputError(f);
        }
    }

    // The report covers every lane that was run; its fault ends the command as a runtime error,
    // not a usage error.
    if (o.report) {
        std::vector<LaneRun> runs;
        for (const LaneOutcome& lane : outcomes) {
            runs.push_back(lane.run);
        }
        std::pair<QString, QString> files;
        try {
            files = WriteHandoverReport({.site = QString::fromStdString(siteName),
                                         .installer = {},
                                         .made = QDateTime::currentDateTime()},
                                        runs, QString::fromStdString(*o.report));
        } catch (const HandoverReportError& e) {
            throw std::runtime_error(e.what());
        }
        if (!o.json) {
            out << "wrote " << EscapedForMessage(files.first.toStdString()) << " and "
                << EscapedForMessage(files.second.toStdString()) << '\n';
        }
    }
    if (const std::string f = FlushOutput(out); !f.empty()) {
        throw OutputError(f);
    }
    // ExitDone only when no step of any lane failed.
    return allPassed ? ExitDone : ExitNegative;
}

} // namespace

// The two synopsis forms are --link with its own --system, --address and --ip, or --site, which
// supplies these for each lane.
const Subcommand CheckSubcommand = {
    "check",
    {"check --link LINK [--checklist FILE] [--system simple|standard] [--address N] "
     "[--ip IP] [--report OUT] [--json]",
     "check --site FILE [--lane NAME] [--checklist FILE] [--report OUT] [--json]"},
    "runs every step of a commissioning checklist that needs no operator on a lane (operator "
    "steps are listed as skipped), one line per step; exit 0 when every step run passed, 1 when "
    "one failed (named on the last line), 2 for a usage error or a checklist it cannot read "
    "(with the file's line)",
    RunCheck,
    true,
    "Camera steps are skipped on a link without a camera (tcp, serial).\n",
    nullptr,
    {
        {"link", "LINK",
         "virtual (the built-in virtual lane and camera), tcp:HOST:PORT (a serial device "
         "server's raw port), serial:DEVICE[,BAUD] or plugin:PATH[,CONFIG]."},
        {"checklist", "FILE",
         "the checklist to run (TOML); without it the default checklist of the system type."},
        {"system", "TYPE",
         "simple or standard: the lane's system type (default: the checklist's)."},
        {"address", "N", "the lane controller's address (default: the checklist's, else 1)."},
        {"ip", "IP", "the camera's address (default 127.0.0.1)."},
        {"site", "FILE",
         "the car park's site file, in place of --link (and --ip, --system, --address): without "
         "--lane every lane of the site is run in turn, each announced by a \"lane NAME on LINK\" "
         "line and ended by its summary, and the report covers them all."},
        LaneOption,
        {"report", "OUT", "also writes the handover report as OUT.html and OUT.pdf."},
        {"json", nullptr,
         "the result as one JSON object instead of lines (with --site, one per lane and line, "
         "with its \"lane\")."},
    },
};

} // namespace parklane::lanectl
