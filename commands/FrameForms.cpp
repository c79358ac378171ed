// The frame builders by name: one form per builder, arguments in the builder's order.
#include "commands/FrameForms.h"

#include "options/NumberRules.h"
#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace parklane {

namespace {

// The blanks that separate hex groups within one argument in ParseHexTexts.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A number for a one-byte field: decimal or 0x hex, of which the low eight bits are kept.
std::uint8_t ByteOf(std::string_view text, std::string_view what) {
    return static_cast<std::uint8_t>(ParseNumber(text, rules::ByteField, what) & 0xFF);
}

// The range is rules::Int32's; the result is converted to a 32-bit value.
std::int32_t Int32Of(std::string_view text, std::string_view what) {
    return static_cast<std::int32_t>(ParseNumber(text, rules::Int32, what));
}

// Hands out a form's positional arguments in order, each named as the form's usage names it;
// every fault names the form and shows its usage.
class FormArguments {
public:
    // The usage is split on single spaces, one name per positional argument: "ADDRESS COUNT
    // [CODE...]" gives "ADDRESS", "COUNT" and "[CODE...]". An empty usage gives no names.
    FormArguments(const FrameForm& form, std::span<const std::string> args)
        : form_(form), args_(args) {
        std::string_view names = form.arguments;
        while (!names.empty()) {
            const std::size_t blank = names.find(' ');
            names_.push_back(names.substr(0, blank));
            names.remove_prefix(blank == std::string_view::npos ? names.size() : blank + 1);
        }
    }

    std::uint8_t Byte() {
        // The name is taken before Next moves next_ on, so a fault names the argument being read.
        const std::string_view what = Name();
        const std::string& text = Next(what);
        return Checked([&] { return ByteOf(text, what); });
    }
    std::int32_t Int32() {
        const std::string_view what = Name();
        const std::string& text = Next(what);
        return Checked([&] { return Int32Of(text, what); });
    }
    // Any text is accepted and encoded as GBK; here only a missing argument is a fault.
    Bytes Text() { return ToGbk(Next(Name())); }

    // COUNT and the codes that follow it: all remaining arguments, each a one-byte number.
    // COUNT may be smaller than the codes given, never larger, and never negative: a negative
    // COUNT would quietly build a frame with no code at all.
    std::pair<std::int32_t, Bytes> CountAndCodes() {
        const std::string_view what = Name();
        const std::string& text = Next(what);
        // For example, "3 1 2 3 4" gives count 3 and codes 1, 2, 3, 4. "5 1 2" fails with "COUNT 5
        // is larger than the 2 codes given". Every code after COUNT is read under the name "CODE".
        const auto count = static_cast<std::int32_t>(
            Checked([&] { return ParseNumber(text, rules::Count, what); }));
        Bytes codes;
        while (next_ < args_.size()) {
            codes.push_back(Checked([&] { return ByteOf(args_[next_++], "CODE"); }));
        }
        if (static_cast<std::size_t>(count) > codes.size()) {
            Fail("COUNT " + std::to_string(count) + " is larger than the " +
                 std::to_string(codes.size()) + (codes.size() == 1 ? " code" : " codes") +
                 " given");
        }
        return {count, codes};
    }

    // All remaining arguments are read as hex, and next_ moves to the end, so the form needs no
    // End afterwards.
    Bytes HexRest() {
        const Bytes bytes = Checked([&] { return ParseHexTexts(args_.subspan(next_)); });
        next_ = args_.size();
        return bytes;
    }

    // Only the first leftover argument is quoted in the fault.
    void End() {
        if (next_ < args_.size()) {
            Fail("unexpected argument " + QuotedForMessage(args_[next_]));
        }
    }

    [[noreturn]] void Fail(const std::string& problem) const {
        throw FrameFormError(form_.name, problem);
    }

private:
    // Runs a reader of one argument; its fault gets the form's name and usage.
    template <typename Read> auto Checked(Read read) -> decltype(read()) {
        try {
            return read();
        } catch (const NumberError& e) {
            Fail(e.what());
        } catch (const FrameFormError& e) {
            Fail(e.problem());
        }
    }

    std::string_view Name() const {
        // Past the usage's names, which happens for the codes after COUNT and for the hex payload,
        // faults name the argument "argument".
        return next_ < names_.size() ? names_[next_] : std::string_view("argument");
    }

    const std::string& Next(std::string_view what) {
        if (next_ >= args_.size()) {
            Fail("missing " + std::string(what));
        }
        return args_[next_++];
    }

    const FrameForm& form_;
    std::span<const std::string> args_;
    std::vector<std::string_view> names_;
    std::size_t next_ = 0;
};

// One display line: its code byte and its text already encoded as GBK.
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

// A public form description paired with the function that reads its arguments and builds its
// frame.
struct FormEntry {
    FrameForm form;
    Builder build;
};

// The table is built once, on first use, as a function-local static; FrameForms lists the forms in
// this order. Each builder reads its arguments in the order of its usage. The count-and-code forms
// and "controller" need no End, because their last reader consumes every argument that is left.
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
             // ADDRESS comes before the code and text pair, so it is read before Lines.
             const auto address = a.Byte();
             const auto l = Lines<1>(a);
             return BuildOneLineControllerFrame(address, l[0].code, l[0].text);
         }},
        {{"two-line-controller", "ADDRESS TEXT1 TEXT2"},
         [](FormArguments& a) {
             // The controller's two-line and three-line forms take texts alone, with no code
             // before each text.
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
             // command is read before the payload, as the usage orders them; HexRest takes
             // everything after it.
             return BuildControllerFrame(address, command, a.HexRest());
         }},
    };
    return entries;
}

// A linear search for the exact name; names are compared byte for byte, so case matters.
const FormEntry* FindForm(std::string_view name) {
    const auto& entries = FormEntries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const FormEntry& e) { return name == e.form.name; });
    return it == entries.end() ? nullptr : &*it;
}

} // namespace

// The pointer is into the static table and stays valid for the rest of the program.
const FrameForm* FindFrameForm(std::string_view name) {
    const FormEntry* entry = FindForm(name);
    return entry == nullptr ? nullptr : &entry->form;
}

// The list is copied once from the entries and keeps their order.
const std::vector<FrameForm>& FrameForms() {
    static const std::vector<FrameForm> forms = [] {
        std::vector<FrameForm> f;
        for (const FormEntry& e : FormEntries()) {
            f.push_back(e.form);
        }
        return f;
    }();
    return forms;
}

Bytes BuildFrameByName(std::string_view name, std::span<const std::string> args) {
    const FormEntry* entry = FindForm(name);
    if (entry == nullptr) {
        // An unknown name is a fault with an empty form name, since no form was found.
        throw FrameFormError({}, "unknown NAME " + QuotedForMessage(name));
    }
    // The arguments are built outside the try so that the handler can use Fail, which attaches the
    // form's name to a std::length_error raised by a builder.
    FormArguments arguments(entry->form, args);
    try {
        return entry->build(arguments);
    } catch (const std::length_error& e) {
        arguments.Fail(e.what());
    }
}

std::string QuotedForMessage(std::string_view text) {
    std::string quoted = "'";
    quoted += EscapedForMessage(text);
    quoted += '\'';
    return quoted;
}

// Each argument is split on blanks into groups. Every group must be hex digits only and have an
// even length, and the bytes follow in order across groups and arguments: {"01 0a", "FF"} gives 01
// 0A FF, while "0a1" fails as an odd number of digits.
Bytes ParseHexTexts(std::span<const std::string> texts) {
    Bytes bytes;
    for (const std::string& arg : texts) {
        std::size_t i = 0;
        while (i < arg.size()) {
            if (IsBlank(arg[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < arg.size() && !IsBlank(arg[end])) {
                ++end;
            }
            const std::string_view group(arg.data() + i, end - i);
            for (char c : group) {
                if (HexDigitValue(c) >= 0) {
                    continue;
                }
                // An ASCII character is quoted on its own. A byte of 0x80 or above may be part of
                // a multi-byte character, so only the whole group is named, rather than a single
                // byte that would show as a broken character.
                if (static_cast<unsigned char>(c) < 0x80) {
                    throw FrameFormError({}, QuotedForMessage(std::string(1, c)) + " in " +
                                                 QuotedForMessage(group) + " is not a hex digit");
                }
                throw FrameFormError({}, QuotedForMessage(group) +
                                             " holds a character that is not a hex digit");
            }
            if (group.size() % 2 != 0) {
                throw FrameFormError({}, "odd number of hex digits in " + QuotedForMessage(group) +
                                             ": every byte takes two");
            }
            // Digits are paired high nibble first: "a1b2" gives 0xA1 then 0xB2.
            for (std::size_t k = 0; k < group.size(); k += 2) {
                bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(group[k]) << 4 |
                                                          HexDigitValue(group[k + 1])));
            }
            i = end;
        }
    }
    return bytes;
}

} // namespace parklane
