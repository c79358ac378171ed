// "lanectl build": one form per frame builder, arguments in the builder's order.
#include "tools/BuildCommand.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "tools/Arguments.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace parklane::lanectl {

namespace {

constexpr std::string_view PlateCodesName = "plate-codes";
constexpr std::string_view PlateCodesArguments = "TEXT";

// Hands out a form's positional arguments in order, each named as the form's usage names it;
// every fault names the form and shows its usage.
class FormArguments {
public:
    FormArguments(const BuildForm& form, Args args) : form_(form), args_(args) {
        std::string_view names = form.arguments;
        while (!names.empty()) {
            const std::size_t blank = names.find(' ');
            names_.push_back(names.substr(0, blank));
            names.remove_prefix(blank == std::string_view::npos ? names.size() : blank + 1);
        }
    }

    std::uint8_t Byte() {
        const std::string_view what = Name();
        const std::string& text = Next(what);
        return Checked([&] { return ParseByteArgument(text, what); });
    }
    std::int32_t Int32() {
        const std::string_view what = Name();
        const std::string& text = Next(what);
        return Checked([&] { return ParseInt32Argument(text, what); });
    }
    Bytes Text() { return ToGbk(Next(Name())); }

    // COUNT and the codes that follow it: all remaining arguments, each a one-byte number.
    // COUNT may be smaller than the codes given, never larger, and never negative: a negative
    // COUNT would quietly build a frame with no code at all.
    std::pair<std::int32_t, Bytes> CountAndCodes() {
        const std::string_view what = Name();
        const std::string& text = Next(what);
        const auto count = static_cast<std::int32_t>(
            Checked([&] { return ParseNumberArgument(text, rules::Count, what); }));
        Bytes codes;
        while (next_ < args_.size()) {
            codes.push_back(Checked([&] { return ParseByteArgument(args_[next_++], "CODE"); }));
        }
        if (static_cast<std::size_t>(count) > codes.size()) {
            Fail("COUNT " + std::to_string(count) + " is larger than the " +
                 std::to_string(codes.size()) + (codes.size() == 1 ? " code" : " codes") +
                 " given");
        }
        return {count, codes};
    }

    Bytes HexRest() {
        const Bytes bytes = Checked([&] { return ParseHexArguments(args_.subspan(next_)); });
        next_ = args_.size();
        return bytes;
    }

    void End() {
        if (next_ < args_.size()) {
            Fail("unexpected argument " + Quoted(args_[next_]));
        }
    }

    [[noreturn]] void Fail(const std::string& problem) const {
        throw UsageError(std::string(form_.name) + ": " + problem + " (usage: lanectl build " +
                         form_.name + " " + form_.arguments + ")");
    }

private:
    // Runs a reader of one argument; its fault gets the form's name and usage.
    template <typename Read> auto Checked(Read read) -> decltype(read()) {
        try {
            return read();
        } catch (const UsageError& e) {
            Fail(e.what());
        }
    }

    std::string_view Name() const {
        return next_ < names_.size() ? names_[next_] : std::string_view("argument");
    }

    const std::string& Next(std::string_view what) {
        if (next_ >= args_.size()) {
            Fail("missing " + std::string(what));
        }
        return args_[next_++];
    }

    const BuildForm& form_;
    Args args_;
    std::vector<std::string_view> names_;
    std::size_t next_ = 0;
};

struct Line {
    std::uint8_t code = 0;
    Bytes text;
};

// N pairs of code and text, and nothing after them.
template <std::size_t N> std::array<Line, N> Lines(FormArguments& a) {
    std::array<Line, N> lines;
    for (Line& line : lines) {
        line.code = a.Byte();
        line.text = a.Text();
    }
    a.End();
    return lines;
}

// N texts, and nothing after them.
template <std::size_t N> std::array<Bytes, N> Texts(FormArguments& a) {
    std::array<Bytes, N> texts;
    for (Bytes& text : texts) {
        text = a.Text();
    }
    a.End();
    return texts;
}

using Builder = Bytes (*)(FormArguments& a);

struct FormEntry {
    BuildForm form;
    Builder build;
};

const std::vector<FormEntry>& FormEntries() {
    static const std::vector<FormEntry> entries = {
        {{"one-line-direct", "CODE TEXT"},
         [](FormArguments& a) {
             const auto l = Lines<1>(a);
             return BuildOneLineDirectFrame(l[0].code, l[0].text);
         }},
        {{"two-line-direct", "CODE1 TEXT1 CODE2 TEXT2"},
         [](FormArguments& a) {
             const auto l = Lines<2>(a);
             return BuildTwoLineDirectFrame(l[0].code, l[0].text, l[1].code, l[1].text);
         }},
        {{"three-line-direct", "C1 T1 C2 T2 C3 T3"},
         [](FormArguments& a) {
             const auto l = Lines<3>(a);
             return BuildThreeLineDirectFrame(l[0].code, l[0].text, l[1].code, l[1].text, l[2].code,
                                              l[2].text);
         }},
        {{"four-line-direct", "C1 T1 C2 T2 C3 T3 C4 T4"},
         [](FormArguments& a) {
             const auto l = Lines<4>(a);
             return BuildFourLineDirectFrame(l[0].code, l[0].text, l[1].code, l[1].text, l[2].code,
                                             l[2].text, l[3].code, l[3].text);
         }},
        {{"one-line-controller", "ADDRESS CODE TEXT"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto l = Lines<1>(a);
             return BuildOneLineControllerFrame(address, l[0].code, l[0].text);
         }},
        {{"two-line-controller", "ADDRESS TEXT1 TEXT2"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto t = Texts<2>(a);
             return BuildTwoLineControllerFrame(address, t[0], t[1]);
         }},
        {{"three-line-controller", "ADDRESS TEXT1 TEXT2 TEXT3"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto t = Texts<3>(a);
             return BuildThreeLineControllerFrame(address, t[0], t[1], t[2]);
         }},
        {{"speech-direct", "BOARD TEXT"},
         [](FormArguments& a) {
             const auto board = a.Byte();
             const auto t = Texts<1>(a);
             return BuildSpeechDirectFrame(board, t[0]);
         }},
        {{"voice-code-direct", "BOARD COUNT [CODE...]"},
         [](FormArguments& a) {
             const auto board = a.Byte();
             const auto [count, codes] = a.CountAndCodes();
             return BuildVoiceCodeDirectFrame(board, codes, count);
         }},
        {{"voice-code2-direct", "BOARD COUNT [CODE...]"},
         [](FormArguments& a) {
             const auto board = a.Byte();
             const auto [count, codes] = a.CountAndCodes();
             return BuildVoiceCode2DirectFrame(board, codes, count);
         }},
        {{"speech-controller", "ADDRESS BOARD TEXT"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto board = a.Byte();
             const auto t = Texts<1>(a);
             return BuildSpeechControllerFrame(address, board, t[0]);
         }},
        {{"voice-code-controller", "ADDRESS COUNT [CODE...]"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto [count, codes] = a.CountAndCodes();
             return BuildVoiceCodeControllerFrame(address, codes, count);
         }},
        {{"voice-code2-controller", "ADDRESS BOARD COUNT [CODE...]"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto board = a.Byte();
             const auto [count, codes] = a.CountAndCodes();
             return BuildVoiceCode2ControllerFrame(address, board, codes, count);
         }},
        {{"gate-open-controller", "ADDRESS ARGUMENT"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto argument = a.Int32();
             a.End();
             return BuildGateOpenControllerFrame(address, argument);
         }},
        {{"gate-close-controller", "ADDRESS"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             a.End();
             return BuildGateCloseControllerFrame(address);
         }},
        {{"card-read-controller", "ADDRESS ARGUMENT"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto argument = a.Int32();
             a.End();
             return BuildCardReadControllerFrame(address, argument);
         }},
        {{"controller", "ADDRESS COMMAND [PAYLOAD-HEX...]"},
         [](FormArguments& a) {
             const auto address = a.Byte();
             const auto command = a.Byte();
             return BuildControllerFrame(address, command, a.HexRest());
         }},
    };
    return entries;
}

const FormEntry* FindForm(std::string_view name) {
    const auto& entries = FormEntries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const FormEntry& e) { return name == e.form.name; });
    return it == entries.end() ? nullptr : &*it;
}

int RunBuild(Args args, std::ostream& out) {
    if (args.empty()) {
        throw UsageError("missing NAME; lanectl build --help lists the forms");
    }
    if (args[0] == PlateCodesName) {
        if (args.size() != 2) {
            throw UsageError(
                std::string("plate-codes: ") +
                (args.size() < 2 ? "missing TEXT" : "unexpected argument " + Quoted(args[2])) +
                " (usage: lanectl build plate-codes TEXT)");
        }
        out << PlateCodesLine(args[1]) << '\n';
        return ExitDone;
    }
    out << HexBytes(BuildFrameFromArguments(args[0], args.subspan(1))) << '\n';
    return ExitDone;
}

} // namespace

const std::vector<BuildForm>& BuildForms() {
    static const std::vector<BuildForm> forms = [] {
        std::vector<BuildForm> f;
        for (const FormEntry& e : FormEntries()) {
            f.push_back(e.form);
        }
        return f;
    }();
    return forms;
}

Bytes BuildFrameFromArguments(std::string_view name, Args args) {
    const FormEntry* entry = FindForm(name);
    if (entry == nullptr) {
        throw UsageError("unknown NAME " + Quoted(name) + "; lanectl build --help lists the forms");
    }
    FormArguments arguments(entry->form, args);
    try {
        return entry->build(arguments);
    } catch (const std::length_error& e) {
        arguments.Fail(e.what());
    }
}

std::string PlateCodesLine(std::string_view utf8Plate) {
    const VoiceCodes codes = PlateToVoiceCodes(ToGbk(utf8Plate));
    std::string line = HexBytes(codes.codes);
    if (!line.empty()) {
        line.push_back(' ');
    }
    return line + "count=" + std::to_string(codes.count);
}

std::string BuildHelpText() {
    std::string text = "Usage: lanectl build NAME ARG...\n"
                       "Prints the frame that the named builder makes, as hex bytes on one line.\n"
                       "\n";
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
