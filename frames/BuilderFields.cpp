// The frame builders' fields, and each builder run on typed values.
#include "frames/BuilderFields.h"

#include "frames/RawFrame.h"
#include "options/NumberRules.h"
#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace parklane {

namespace {

// Bounds of an Argument field, so the cast in FieldValues::Int32 never changes its value.
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

// For example, 510 passes the range check and is sent as 254.
BuilderField Byte(const char* name, const char* label, const char* initial) {
    // As everywhere in the console: a larger number keeps its low eight bits.
    return {name, label, FieldKind::Byte, 0, 4294967295, initial};
}
// Text has no range, so min and max are zero and unused.
BuilderField Text(const char* name, const char* label, const char* initial) {
    return {name, label, FieldKind::Text, 0, 0, initial};
}
BuilderField Address() {
    return Byte("ADDRESS", "控制器地址", "1");
}
BuilderField Board(const char* initial) {
    return Byte("BOARD", "语音板地址", initial);
}
BuilderField Argument(const char* initial) {
    return {"ARGUMENT", "参数", FieldKind::Int32, Int32Min, Int32Max, initial};
}
// These two fields must stay adjacent and in this order, because FieldValues::CountAndCodes reads
// the count and then the very next field as its codes.
std::vector<BuilderField> CountAndCodes(const char* count, const char* codes) {
    return {{"COUNT", "播放个数", FieldKind::Count, 0, Int32Max, count},
            {"CODE", "语音代码", FieldKind::Codes, 0, 4294967295, codes}};
}
std::vector<BuilderField> Join(std::vector<BuilderField> a, const std::vector<BuilderField>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A field's value could not be taken: the text says which field and why.
struct FieldError {
    std::string text;
};

// Hands out the typed values in field order, each read by its field's kind.
class FieldValues {
public:
    // Keeps references to the description and values, so it must not outlive either.
    // BuildFromFields checks beforehand that there is one value per field.
    FieldValues(const BuilderDescription& builder, const std::vector<std::string>& values)
        : builder_(builder), values_(values) {}

    // Checked against the field's range first, then cut to its low eight bits.
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Number()); }
    std::int32_t Int32() { return static_cast<std::int32_t>(Number()); }
    Bytes Text() {
        Next();
        return ToGbk(value());
    }
    Bytes Hex() {
        Next();
        // A hex error is reported against the hex field, which is current after Next.
        HexRead read = ReadHexText(value());
        if (!read.ok()) {
            Fail(read.error);
        }
        return std::move(read.bytes);
    }
    // COUNT and the codes after it: the count may not exceed the codes given.
    std::pair<int, Bytes> CountAndCodes() {
        // The count is checked against the COUNT field's own range before Next moves on to the
        // codes field.
        const auto count = static_cast<int>(Number());
        Next();
        Bytes codes;
        std::string_view text = value();
        // Splits on blanks, tabs and commas, skipping empty pieces, so "2 20,,3" gives the codes
        // 2, 20 and 3.
        while (!text.empty()) {
            const std::size_t start = text.find_first_not_of(" \t,");
            if (start == std::string_view::npos) {
                break;
            }
            text.remove_prefix(start);
            const std::size_t end = std::min(text.find_first_of(" \t,"), text.size());
            // ReadNumber checks each code against the codes field's range, and the cast keeps the
            // low byte, so a bad code is reported as CODE.
            codes.push_back(static_cast<std::uint8_t>(ReadNumber(text.substr(0, end))));
            text.remove_prefix(end);
        }
        // For example, a count of 9 with only "1 2" given is refused.
        if (static_cast<std::size_t>(count) > codes.size()) {
            // Stepping back one index lands on COUNT only because the codes field directly follows
            // it.
            --index_; // the fault is the count's
            Fail("是 " + std::to_string(count) + "，但只给了 " + std::to_string(codes.size()) +
                 " 个语音代码");
        }
        return {count, std::move(codes)};
    }

    [[noreturn]] void Fail(const std::string& problem) const {
        const BuilderField& f = field();
        throw FieldError{std::string(f.label) + "(" + f.name + "): " + problem};
    }

private:
    const BuilderField& field() const { return builder_.fields[index_]; }
    const std::string& value() const { return values_[index_]; }
    // index_ takes next_ and next_ moves ahead, so after k reads index_ is k-1. Each typed read
    // consumes exactly one field, in field order.
    void Next() { index_ = next_++; }

    std::int64_t Number() {
        Next();
        return ReadNumber(value());
    }
    std::int64_t ReadNumber(std::string_view text) const {
        const BuilderField& f = field();
        // ParseNumber's NumberError is not passed on; Fail rethrows it as a FieldError naming this
        // field's label and range.
        const WholeNumberRule rule{"a number", f.min, f.max, true};
        try {
            return ParseNumber(text, rule, f.name);
        } catch (const NumberError&) {
            // The message gives the field's min and max and the two accepted forms, decimal or 0x
            // hex.
            Fail("\"" + EscapedForMessage(text) + "\" 不是 " + std::to_string(f.min) + " 到 " +
                 std::to_string(f.max) + " 的整数(十进制，或 0x 开头的十六进制)");
        }
    }

    const BuilderDescription& builder_;
    const std::vector<std::string>& values_;
    std::size_t index_ = 0;
    std::size_t next_ = 0;
};

using Build = std::function<Bytes(FieldValues&)>;

// Pairs what a form shows with the code that reads its values and builds the frame.
struct Entry {
    BuilderDescription description;
    Build build;
    bool device = true; // a screen or voice frame, held to DeviceFrameLimit
};

// Built once on first use. This order is the order BuilderDescriptions returns. Each build lambda
// must read values in the same order as its fields are listed, because FieldValues walks them one
// after another.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"one-line-direct",
          "一行屏(直连)",
          {Byte("CODE", "屏号", "254"), Text("TEXT", "文字", "第一行 一行屏")}},
         [](FieldValues& v) {
             // Read into locals first: C++ leaves the evaluation order of function arguments
             // unspecified, so calling v.Byte() and v.Text() inside one call could read the fields
             // in the wrong order.
             const auto code = v.Byte();
             return BuildOneLineDirectFrame(code, v.Text());
         }},
        {{"two-line-direct",
          "二行屏(直连)",
          {Byte("CODE1", "第1行代码", "1"), Text("TEXT1", "第1行", "第一行 两行屏"),
           Byte("CODE2", "第2行代码", "2"), Text("TEXT2", "第2行", "第二行 两行屏")}},
         [](FieldValues& v) {
             const auto c1 = v.Byte();
             const auto t1 = v.Text();
             const auto c2 = v.Byte();
             return BuildTwoLineDirectFrame(c1, t1, c2, v.Text());
         }},
        {{"three-line-direct",
          "三行屏(直连)",
          {Byte("C1", "第1行代码", "1"), Text("T1", "第1行", "第一行 三行屏"),
           Byte("C2", "第2行代码", "2"), Text("T2", "第2行", "第二行 三行屏"),
           Byte("C3", "第3行代码", "3"), Text("T3", "第3行", "第三行 三行屏")}},
         [](FieldValues& v) {
             const auto c1 = v.Byte();
             const auto t1 = v.Text();
             const auto c2 = v.Byte();
             const auto t2 = v.Text();
             const auto c3 = v.Byte();
             return BuildThreeLineDirectFrame(c1, t1, c2, t2, c3, v.Text());
         }},
        {{"four-line-direct",
          "四行屏(直连)",
          {Byte("C1", "第1行代码", "1"), Text("T1", "第1行", "第一行 四行屏"),
           Byte("C2", "第2行代码", "2"), Text("T2", "第2行", "第二行 四行屏"),
           Byte("C3", "第3行代码", "3"), Text("T3", "第3行", "第三行 四行屏"),
           Byte("C4", "第4行代码", "4"), Text("T4", "第4行", "第四行 四行屏")}},
         [](FieldValues& v) {
             const auto c1 = v.Byte();
             const auto t1 = v.Text();
             const auto c2 = v.Byte();
             const auto t2 = v.Text();
             const auto c3 = v.Byte();
             const auto t3 = v.Text();
             const auto c4 = v.Byte();
             return BuildFourLineDirectFrame(c1, t1, c2, t2, c3, t3, c4, v.Text());
         }},
        {{"one-line-controller",
          "一行屏(控制器)",
          {Address(), Byte("CODE", "屏号", "254"), Text("TEXT", "文字", "第一行 一行屏")}},
         [](FieldValues& v) {
             const auto address = v.Byte();
             const auto code = v.Byte();
             return BuildOneLineControllerFrame(address, code, v.Text());
         }},
        {{"two-line-controller",
          "二行屏(控制器)",
          {Address(), Text("TEXT1", "第1行", "粤B12345"),
           Text("TEXT2", "第2行", "无需取卡 车牌自动识别")}},
         [](FieldValues& v) {
             // This builder has no code fields: the address, then the two lines of text.
             const auto address = v.Byte();
             const auto t1 = v.Text();
             return BuildTwoLineControllerFrame(address, t1, v.Text());
         }},
        {{"three-line-controller",
          "三行屏(控制器)",
          {Address(), Text("TEXT1", "第1行", "粤B12345"),
           Text("TEXT2", "第2行", "无需取卡 车牌自动识别"),
           Text("TEXT3", "第3行", "一车一杆 冲杆后果自负")}},
         [](FieldValues& v) {
             const auto address = v.Byte();
             const auto t1 = v.Text();
             const auto t2 = v.Text();
             return BuildThreeLineControllerFrame(address, t1, t2, v.Text());
         }},
        {{"speech-direct", "电子语音(直连)", {Board("98"), Text("TEXT", "播报文字", "欢迎光临")}},
         [](FieldValues& v) {
             const auto board = v.Byte();
             return BuildSpeechDirectFrame(board, v.Text());
         }},
        {{"voice-code-direct", "真人语音(直连)",
          Join({Board("98")}, CountAndCodes("9", "2 20 3 19 4 18 5 17 0"))},
         [](FieldValues& v) {
             const auto board = v.Byte();
             // Reads COUNT and CODE together; the count may be less than the number of codes
             // given.
             const auto [count, codes] = v.CountAndCodes();
             return BuildVoiceCodeDirectFrame(board, codes, count);
         }},
        {{"voice-code2-direct", "真人语音2(直连)",
          Join({Board("98")}, CountAndCodes("7", "58 19 0 6 7 5 1"))},
         [](FieldValues& v) {
             const auto board = v.Byte();
             const auto [count, codes] = v.CountAndCodes();
             return BuildVoiceCode2DirectFrame(board, codes, count);
         }},
        {{"speech-controller",
          "电子语音(控制器)",
          {Address(), Board("1"), Text("TEXT", "播报文字", "[n1]粤B98X58 欢迎光临")}},
         [](FieldValues& v) {
             const auto address = v.Byte();
             const auto board = v.Byte();
             return BuildSpeechControllerFrame(address, board, v.Text());
         }},
        {{"voice-code-controller", "真人语音(控制器)",
          Join({Address()}, CountAndCodes("9", "40 2 20 3 19 4 18 5 17"))},
         [](FieldValues& v) {
             const auto address = v.Byte();
             const auto [count, codes] = v.CountAndCodes();
             return BuildVoiceCodeControllerFrame(address, codes, count);
         }},
        {{"voice-code2-controller", "真人语音2(控制器)",
          Join({Address(), Board("97")}, CountAndCodes("7", "59 16 8 17 3 1 2"))},
         [](FieldValues& v) {
             const auto address = v.Byte();
             const auto board = v.Byte();
             const auto [count, codes] = v.CountAndCodes();
             return BuildVoiceCode2ControllerFrame(address, board, codes, count);
         }},
        {{"gate-open-controller", "开闸(控制器)", {Address(), Argument("5")}},
         [](FieldValues& v) {
             // This entry and the three after it pass false for device, so BuildFromFields does
             // not hold their frames to DeviceFrameLimit.
             const auto address = v.Byte();
             return BuildGateOpenControllerFrame(address, v.Int32());
         },
         false},
        {{"gate-close-controller", "关闸(控制器)", {Address()}},
         [](FieldValues& v) { return BuildGateCloseControllerFrame(v.Byte()); },
         false},
        {{"card-read-controller", "读卡(控制器)", {Address(), Argument("100")}},
         [](FieldValues& v) {
             const auto address = v.Byte();
             return BuildCardReadControllerFrame(address, v.Int32());
         },
         false},
        {{"controller",
          "任意控制器帧",
          {Address(),
           Byte("COMMAND", "命令字", "0xD1"),
           {"PAYLOAD-HEX", "数据(十六进制)", FieldKind::Hex, 0, 0, ""}}},
         [](FieldValues& v) {
             const auto address = v.Byte();
             const auto command = v.Byte();
             // The hex payload is the last field and is read after the address and command, in
             // field order.
             return BuildControllerFrame(address, command, v.Hex());
         },
         false},
    };
    return entries;
}

// Exact, case-sensitive match on the name; null when no entry has it.
const Entry* FindEntry(std::string_view name) {
    const auto& entries = Entries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return name == e.description.name; });
    return it == entries.end() ? nullptr : &*it;
}

} // namespace

const std::vector<BuilderDescription>& BuilderDescriptions() {
    // Copied once from Entries, so the returned reference stays valid for the whole run.
    static const std::vector<BuilderDescription> descriptions = [] {
        std::vector<BuilderDescription> d;
        for (const Entry& e : Entries()) {
            d.push_back(e.description);
        }
        return d;
    }();
    return descriptions;
}

const BuilderDescription* FindBuilder(std::string_view name) {
    const Entry* entry = FindEntry(name);
    // Points into static storage, so the pointer stays valid for the program's life.
    return entry == nullptr ? nullptr : &entry->description;
}

// The values come in field order, so they can be passed straight to BuildFromFields.
std::vector<std::string> InitialValues(const BuilderDescription& builder) {
    std::vector<std::string> values;
    for (const BuilderField& field : builder.fields) {
        values.emplace_back(field.initial);
    }
    return values;
}

BuiltFrame BuildFromFields(std::string_view name, const std::vector<std::string>& values) {
    BuiltFrame built;
    const Entry* entry = FindEntry(name);
    if (entry == nullptr) {
        built.error = "没有名为 \"" + EscapedForMessage(name) + "\" 的帧";
        return built;
    }
    // Checked before FieldValues exists, so its sequential reads never index past the end of
    // values.
    if (values.size() != entry->description.fields.size()) {
        built.error = std::string(entry->description.caption) + " 要 " +
                      std::to_string(entry->description.fields.size()) + " 项，这里有 " +
                      std::to_string(values.size()) + " 项";
        return built;
    }
    try {
        FieldValues fields(entry->description, values);
        built.frame = entry->build(fields);
    } catch (const FieldError& e) {
        built.error = e.text;
        return built;
    } catch (const std::length_error&) {
        built.error = "文字或数据太长，长度字段容纳不下";
        return built;
    }
    // Only screen and voice entries are held to the limit; for example, a 600-byte frame is
    // refused. The frame is cleared so that a failed result carries no bytes.
    if (entry->device && built.frame.size() > DeviceFrameLimit) {
        built.error = "这一帧有 " + std::to_string(built.frame.size()) + " 字节，超过了设备 " +
                      std::to_string(DeviceFrameLimit) + " 字节的上限。请缩短文字。";
        built.frame.clear();
    }
    return built;
}

} // namespace parklane
