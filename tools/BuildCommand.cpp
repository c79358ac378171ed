// "lanectl build": the shared table of frame forms, its faults as usage errors.
#include "tools/BuildCommand.h"

#include "protocol/GbkText.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "tools/Arguments.h"

namespace parklane::lanectl {

namespace {

// plate-codes is handled apart from the shared table because it prints voice codes, not a frame;
// RunBuild and the help both use these two names.
constexpr std::string_view PlateCodesName = "plate-codes";
constexpr std::string_view PlateCodesArguments = "TEXT";

// A fault of the shared table in lanectl's words: a usage error that shows the form's usage.
[[noreturn]] void RethrowAsUsage(const FrameFormError& e) {
    // A fault that names no form, or a form the table does not know, keeps its bare message;
    // otherwise "(usage: lanectl build NAME ARGUMENTS)" is added from that form.
    const FrameForm* form = e.form().empty() ? nullptr : FindFrameForm(e.form());
    if (form == nullptr) {
        throw UsageError(e.what());
    }
    throw UsageError(std::string(e.what()) + " (usage: lanectl build " + form->name + " " +
                     form->arguments + ")");
}

int RunBuild(Args args, std::ostream& out) {
    if (args.empty()) {
        throw UsageError("missing NAME; lanectl build --help lists the forms");
    }
    if (args[0] == PlateCodesName) {
        // Exactly NAME and TEXT are taken: "build plate-codes" reports missing TEXT, and with a
        // third argument args[2] is the one named as unexpected.
        if (args.size() != 2) {
            throw UsageError(
                std::string("plate-codes: ") +
                (args.size() < 2 ? "missing TEXT" : "unexpected argument " + Quoted(args[2])) +
                " (usage: lanectl build plate-codes TEXT)");
        }
        out << PlateCodesLine(args[1]) << '\n';
        return ExitDone;
    }
    // Everything after NAME goes to the form as its arguments.
    out << HexBytes(BuildFrameFromArguments(args[0], args.subspan(1))) << '\n';
    return ExitDone;
}

} // namespace

const std::vector<BuildForm>& BuildForms() {
    return FrameForms();
}

Bytes BuildFrameFromArguments(std::string_view name, Args args) {
    // The name is checked first, so an unknown name gets the hint to list the forms rather than a
    // fault of the table.
    if (FindFrameForm(name) == nullptr) {
        throw UsageError("unknown NAME " + Quoted(name) + "; lanectl build --help lists the forms");
    }
    try {
        return BuildFrameByName(name, args);
    } catch (const FrameFormError& e) {
        // RethrowAsUsage never returns, so no value is needed after the catch.
        RethrowAsUsage(e);
    }
}

std::string PlateCodesLine(std::string_view utf8Plate) {
    // The UTF-8 plate is turned into GBK before its voice codes are looked up.
    const VoiceCodes codes = PlateToVoiceCodes(ToGbk(utf8Plate));
    std::string line = HexBytes(codes.codes);
    // The blank is added only when there are codes, so a plate with none prints just "count=0".
    if (!line.empty()) {
        line.push_back(' ');
    }
    return line + "count=" + std::to_string(codes.count);
}

std::string BuildHelpText() {
    std::string text = "Usage: lanectl build NAME ARG...\n"
                       "Prints the frame that the named builder makes, as hex bytes on one line.\n"
                       "\n";
    // The forms are listed in table order, with plate-codes always last.
    for (const BuildForm& form : BuildForms()) {
        text += "  lanectl build " + std::string(form.name) + " " + form.arguments + "\n";
    }
    text += "  lanectl build " + std::string(PlateCodesName) + " " +
            std::string(PlateCodesArguments) + "   (voice codes of a plate, then count=N)\n";
    text += "\n"
            "ADDRESS, CODE, BOARD and COMMAND: decimal or 0x hex; the low eight bits are sent.\n"
            "ARGUMENT: a signed 32-bit number. COUNT: from 0 up to the number of codes given.\n"
            "TEXT: UTF-8 from the shell, sent as GBK (a character without a GBK form as '?').\n"
            "PAYLOAD-HEX: bytes with or without blanks (55D544 or \"55 D5 44\").\n";
    return text;
}

const Subcommand BuildSubcommand = {
    "build",
    {"build NAME ARG...", "build --help"},
    "prints the frame a builder makes (the forms are listed below)",
    RunBuild,
    false,
    nullptr,
    BuildHelpText,
};

} // namespace parklane::lanectl
