// The site file's reader and writer. The text is read into a small tree that keeps where each
// value starts, so that every fault, from a missing comma to a lane on another lane's line, is
// told with its line and column.
#include "site/SiteFile.h"

#include "files/DurableFile.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace parklane {

namespace {

// A JSON value and the byte offset where it starts in the text.
struct Node {
    enum class Kind { Null, Bool, Number, String, Object, Array };
    Kind kind = Kind::Null;
    // This is a byte offset into the parsed text: the opening bracket for objects and arrays, and
    // the first byte for other values. Fail turns it into a line and column.
    std::size_t offset = 0;
    std::string text; // a string's value, a number's digits as written
    bool boolean = false;
    // An array's items; an object's values, each with its key in keys.
    std::vector<Node> items;
    struct Key {
        std::string name;
        std::size_t offset = 0;
    };
    // For objects this runs parallel to items, so keys[i] names items[i]; for arrays it stays
    // empty.
    std::vector<Key> keys;
};

// Builds the tree from the reader's events. The stream's position after each event, skipped over
// blanks, commas and colons, is where the next value or key starts.
class TreeBuilder {
public:
    // The stream is held by reference so that Tell() can be read during each event; the text and
    // the stream must outlive the parse.
    TreeBuilder(const char* text, const rapidjson::MemoryStream& stream)
        : text_(text), stream_(stream) {}

    bool Null() {
        Place(Node::Kind::Null);
        return Done();
    }
    bool Bool(bool b) {
        Node& node = Place(Node::Kind::Bool);
        node.boolean = b;
        return Done();
    }
    // Numbers come as their digits (kParseNumbersAsStringsFlag); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* digits, rapidjson::SizeType length, bool) {
        Node& node = Place(Node::Kind::Number);
        node.text.assign(digits, length);
        return Done();
    }
    bool String(const char* chars, rapidjson::SizeType length, bool) {
        Node& node = Place(Node::Kind::String);
        node.text.assign(chars, length);
        return Done();
    }
    bool StartObject() {
        open_.push_back(&Place(Node::Kind::Object));
        return Done();
    }
    // The value's node is made now, still empty, so that Place can fill items.back() when the
    // value event arrives. The key's offset is its opening quote.
    bool Key(const char* chars, rapidjson::SizeType length, bool) {
        Node& object = *open_.back();
        object.keys.push_back({std::string(chars, length), Start()});
        object.items.emplace_back();
        return Done();
    }
    bool EndObject(rapidjson::SizeType) {
        open_.pop_back();
        return Done();
    }
    bool StartArray() {
        open_.push_back(&Place(Node::Kind::Array));
        return Done();
    }
    bool EndArray(rapidjson::SizeType) {
        open_.pop_back();
        return Done();
    }

    Node& root() { return root_; }

private:
    // Skips from the previous event's end over separators. In {"a": 5}, end_ is 4, just past the
    // key's closing quote, and Tell is 7; skipping the colon and the space returns 6, the offset
    // of the 5.
    std::size_t Start() const {
        std::size_t at = end_;
        while (at < stream_.Tell() && std::strchr(" \t\r\n,:", text_[at]) != nullptr) {
            ++at;
        }
        return at;
    }
    // Every handler returns through here, so end_ always marks where the last event left the
    // stream.
    bool Done() {
        end_ = stream_.Tell();
        return true;
    }
    // The node a value goes into: the root, the last key's value or a new array item.
    Node& Place(Node::Kind kind) {
        // Pointers in open_ stay valid because a container lives in its parent's items, and that
        // parent gets no new item until the container has closed.
        Node* node = &root_;
        if (!open_.empty()) {
            Node& parent = *open_.back();
            if (parent.kind == Node::Kind::Object) {
                node = &parent.items.back();
            } else {
                parent.items.emplace_back();
                node = &parent.items.back();
            }
        }
        node->kind = kind;
        // A container's start event comes after its bracket is taken.
        node->offset = (kind == Node::Kind::Object || kind == Node::Kind::Array)
                           ? stream_.Tell() - 1
                           : Start();
        return *node;
    }

    const char* text_;
    const rapidjson::MemoryStream& stream_;
    std::size_t end_ = 0;
    Node root_;
    std::vector<Node*> open_;
};

// Turns rapidjson's error code into the operator's reason; every code not listed shares one
// general text.
std::string ParseFaultText(rapidjson::ParseErrorCode code) {
    switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
        return "文件是空的";
    case rapidjson::kParseErrorDocumentRootNotSingular:
        return "JSON 之后还有多余的内容";
    case rapidjson::kParseErrorObjectMissName:
        return "这里应是带引号的键名";
    case rapidjson::kParseErrorObjectMissColon:
        return "键名之后缺少冒号";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
        return "缺少逗号或 }";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
        return "缺少逗号或 ]";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
    case rapidjson::kParseErrorStringEscapeInvalid:
        return "字符串中的转义无效";
    case rapidjson::kParseErrorStringMissQuotationMark:
        return "字符串缺少结尾的引号";
    case rapidjson::kParseErrorStringInvalidEncoding:
        return "不是有效的 UTF-8 文本";
    case rapidjson::kParseErrorNumberTooBig:
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent:
        return "数字无效";
    default:
        return "不是有效的 JSON";
    }
}

class SiteReader {
public:
    explicit SiteReader(std::string_view text) : text_(text) {}

    [[noreturn]] void Fail(std::size_t offset, const std::string& reason) const {
        int line = 1;
        int column = 1;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text_[i]);
            if (byte == '\n') {
                ++line;
                column = 1;
            } else if ((byte & 0xC0) != 0x80) { // a character's first byte
                ++column;
            }
        }
        throw SiteFileError(line, column, reason);
    }

    // The members of an object that must have exactly these keys, in the order of keys.
    template <std::size_t N>
    std::array<const Node*, N> Members(const Node& object, const std::array<const char*, N>& keys,
                                       const std::string& what) const {
        // A value that is not an object fails here at its own offset, before any key is looked at.
        Expect(object, Node::Kind::Object, what + "应是一个对象 {…}");
        std::array<const Node*, N> found{};
        for (std::size_t i = 0; i < object.keys.size(); ++i) {
            const Node::Key& member = object.keys[i];
            const auto key = std::find_if(keys.begin(), keys.end(),
                                          [&](const char* name) { return member.name == name; });
            if (key == keys.end()) {
                std::string known;
                for (const char* name : keys) {
                    known += (known.empty() ? "" : "、") + std::string(name);
                }
                Fail(member.offset,
                     "未知的键 \"" + member.name + "\"（" + what + "的键是 " + known + "）");
            }
            // Keys are matched by their position in keys, not by file order. With keys {name,
            // lanes} and the text {"lanes":[],"name":"x"}, found holds items[1] and then items[0].
            const Node*& slot = found[static_cast<std::size_t>(key - keys.begin())];
            if (slot != nullptr) {
                Fail(member.offset, "键 \"" + member.name + "\" 出现了两次");
            }
            slot = &object.items[i];
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (found[i] == nullptr) {
                // A missing key is reported at the object's opening brace, since no place in the
                // text holds it.
                Fail(object.offset, what + "缺少 \"" + keys[i] + "\"");
            }
        }
        return found;
    }

    void Expect(const Node& node, Node::Kind kind, const std::string& reason) const {
        if (node.kind != kind) {
            Fail(node.offset, reason);
        }
    }

    const std::string& Text(const Node& node, const std::string& key) const {
        Expect(node, Node::Kind::String, "\"" + key + "\" 应是一个字符串");
        return node.text;
    }

    std::string_view text_;
};

// Bytes at or below the space, and DEL, count here. Bytes of 0x80 and above, as in UTF-8 text,
// pass because of the unsigned cast.
bool HasControlOrBlank(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
}

// Only ASCII letters are lowered, so multibyte UTF-8 text passes through unchanged.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// The line a lane reaches, as a key that two lanes on one line share; empty for the virtual
// lane, which is every lane's own.
std::string LineKey(const SiteLane& lane) {
    switch (lane.link.kind) {
    case LinkAddress::Kind::Tcp:
        // A tcp line is the lowered camera address plus the port. CAM.local and cam.local, both on
        // tcp:4001, give the same key, while the same camera on port 4002 gives another.
        return "tcp " + Lowered(lane.camera) + ":" + std::to_string(lane.link.port);
    case LinkAddress::Kind::Serial:
        // Serial devices are compared exactly as written, without lowering.
        return "serial " + lane.link.device;
    case LinkAddress::Kind::Plugin:
        return "plugin " + lane.link.plugin + " " + Lowered(lane.camera);
    case LinkAddress::Kind::Virtual:
        break;
    }
    return {};
}

// The index of the first of two lanes on one line and of the second, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> SharedLine(const Site& site) {
    // Returns the pair with the smallest second index, then the smallest first. With lanes A and C
    // on one tcp line and B virtual, it gives {0, 2}.
    for (std::size_t second = 1; second < site.lanes.size(); ++second) {
        const std::string key = LineKey(site.lanes[second]);
        if (key.empty()) {
            continue;
        }
        for (std::size_t first = 0; first < second; ++first) {
            if (LineKey(site.lanes[first]) == key) {
                return std::pair{first, second};
            }
        }
    }
    return std::nullopt;
}

std::string SharedLineText(const Site& site, std::size_t first, std::size_t second) {
    // The link and camera shown are the second lane's, the same lane the fault points at.
    return "车道 \"" + site.lanes[first].name + "\" 和 \"" + site.lanes[second].name +
           "\" 连到同一条线路（" + FormatLinkAddress(site.lanes[second].link) +
           (site.lanes[second].camera.empty() ? "" : "，摄像机 " + site.lanes[second].camera) +
           "）";
}

SiteLane ReadLane(const SiteReader& reader, const Node& node, const Node** linkNode) {
    static constexpr std::array<const char*, 7> Keys = {"name",   "camera",  "link", "video",
                                                        "system", "address", "note"};
    // Members has already refused unknown, doubled and missing keys, so all seven pointers are
    // set.
    const auto [name, camera, link, video, system, address, note] =
        reader.Members(node, Keys, "车道");
    SiteLane lane;
    lane.name = reader.Text(*name, "name");
    if (lane.name.empty()) {
        reader.Fail(name->offset, "车道名称不能为空");
    }
    lane.camera = reader.Text(*camera, "camera");
    if (HasControlOrBlank(lane.camera)) {
        reader.Fail(camera->offset, "摄像机地址中不能有空格或控制字符");
    }
    const std::string& linkText = reader.Text(*link, "link");
    try {
        lane.link = ParseLinkAddress(linkText);
    } catch (const LinkAddressError& error) {
        reader.Fail(link->offset, std::string("连接方式无效：") + error.what());
    }
    // Only tcp and plugin links require a camera, since their line keys are built from it.
    if ((lane.link.kind == LinkAddress::Kind::Tcp || lane.link.kind == LinkAddress::Kind::Plugin) &&
        lane.camera.empty()) {
        reader.Fail(camera->offset, "连接方式 \"" + linkText + "\" 需要摄像机地址");
    }
    lane.video = reader.Text(*video, "video");
    const std::string& systemText = reader.Text(*system, "system");
    if (systemText == "simple") {
        lane.system = SystemType::Simple;
    } else if (systemText == "standard") {
        lane.system = SystemType::Standard;
    } else {
        reader.Fail(system->offset, "系统类型应是 \"simple\" 或 \"standard\"");
    }
    // Only a bare number of one to three digits passes, so stoi cannot overflow, and signs,
    // fractions and exponents are refused. Both 7 and 007 give 7, 256 fails the range check, and
    // -1 and 1.0 fail the digit check.
    const bool digits = address->kind == Node::Kind::Number && !address->text.empty() &&
                        address->text.size() <= 3 &&
                        std::all_of(address->text.begin(), address->text.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(address->text) > 255) {
        reader.Fail(address->offset, "控制器地址应是 0 到 255 的整数");
    }
    lane.address = static_cast<std::uint8_t>(std::stoi(address->text));
    lane.note = reader.Text(*note, "note");
    *linkNode = link;
    return lane;
}

} // namespace

// A line of 0 means a fault of the whole file, and what() is the reason alone; otherwise the line
// and column come first.
SiteFileError::SiteFileError(int line, int column, const std::string& reason)
    : std::runtime_error(line > 0 ? "第 " + std::to_string(line) + " 行第 " +
                                        std::to_string(column) + " 列：" + reason
                                  : reason),
      line_(line), column_(column), reason_(reason) {}

// A linear search that returns the first lane of that name.
const SiteLane* Site::Lane(std::string_view laneName) const {
    const auto lane = std::find_if(lanes.begin(), lanes.end(),
                                   [&](const SiteLane& l) { return l.name == laneName; });
    return lane == lanes.end() ? nullptr : &*lane;
}

Site ParseSite(std::string_view json) {
    SiteReader reader(json);
    rapidjson::MemoryStream stream(json.data(), json.size());
    TreeBuilder builder(json.data(), stream);
    rapidjson::Reader parser;
    // Numbers arrive as their digits so the address can be checked as written. StopWhenDone ends
    // the parse after the root value, which leaves any trailing text to the loop below; that loop
    // reports the place of the first stray byte.
    constexpr unsigned Flags = rapidjson::kParseValidateEncodingFlag |
                               rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseStopWhenDoneFlag;
    if (const rapidjson::ParseResult result = parser.Parse<Flags>(stream, builder); !result) {
        // The result's offset is where rapidjson stopped, so the line and column point at the
        // fault.
        reader.Fail(result.Offset(), ParseFaultText(result.Code()));
    }
    // Only blanks may follow the site's object.
    for (std::size_t at = stream.Tell(); at < json.size(); ++at) {
        if (std::strchr(" \t\r\n", json[at]) == nullptr) {
            reader.Fail(at, "JSON 之后还有多余的内容");
        }
    }

    static constexpr std::array<const char*, 2> Keys = {"name", "lanes"};
    // A root that is not an object is refused here, at its own offset.
    const auto [name, lanes] = reader.Members(builder.root(), Keys, "站点");
    Site site;
    site.name = reader.Text(*name, "name");
    reader.Expect(*lanes, Node::Kind::Array, "\"lanes\" 应是车道的数组 […]");
    if (lanes->items.empty()) {
        reader.Fail(lanes->offset, "站点至少要有一个车道");
    }
    std::vector<const Node*> links;
    for (const Node& laneNode : lanes->items) {
        const Node* link = nullptr;
        SiteLane lane = ReadLane(reader, laneNode, &link);
        // Each name is checked only against lanes already pushed, so the second of two lanes with
        // one name is the one refused.
        if (site.Lane(lane.name) != nullptr) {
            reader.Fail(laneNode.items.front().offset, "车道名称 \"" + lane.name + "\" 重复");
        }
        site.lanes.push_back(std::move(lane));
        // links stays parallel to site.lanes, so a shared-line fault can point at the second
        // lane's link value.
        links.push_back(link);
    }
    // This runs only after every lane has been read, so faults within a single lane are reported
    // first.
    if (const auto shared = SharedLine(site)) {
        reader.Fail(links[shared->second]->offset,
                    SharedLineText(site, shared->first, shared->second));
    }
    return site;
}

std::string FormatSite(const Site& site) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    // Each string is written with its length rather than by its terminator.
    const auto text = [&writer](std::string_view value) {
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    writer.Key("name");
    text(site.name);
    writer.Key("lanes");
    writer.StartArray();
    for (const SiteLane& lane : site.lanes) {
        writer.StartObject();
        writer.Key("name");
        text(lane.name);
        writer.Key("camera");
        text(lane.camera);
        writer.Key("link");
        text(FormatLinkAddress(lane.link));
        writer.Key("video");
        text(lane.video);
        writer.Key("system");
        // Any system other than Standard is written as simple.
        text(lane.system == SystemType::Standard ? "standard" : "simple");
        writer.Key("address");
        // The address is written as a bare unsigned number, which ParseSite reads back through its
        // 0–255 digit check.
        writer.Uint(lane.address);
        writer.Key("note");
        text(lane.note);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    // The trailing newline is a blank, which ParseSite's trailing-text check accepts.
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// This applies the same check ParseSite makes, for callers that hold a Site built in memory.
std::optional<std::string> SharedLineFault(const Site& site) {
    if (const auto shared = SharedLine(site)) {
        return SharedLineText(site, shared->first, shared->second);
    }
    return std::nullopt;
}

Site ReadSiteFile(const std::string& path) {
    // Binary mode keeps the bytes as they are, so the offsets Fail counts match the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw SiteFileError(0, 0, "站点文件 " + path + " 无法打开：" + std::strerror(errno));
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        throw SiteFileError(0, 0, "站点文件 " + path + " 读取失败");
    }
    return ParseSite(text.str());
}

void WriteSiteFile(const std::string& path, const Site& site) {
    const std::string text = FormatSite(site);
    // What the file would hold is read back first: a site that could not be opened again is
    // never written.
    ParseSite(text);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const DurableWriteResult result = WriteFileDurably(path, {bytes, text.size()});
    if (!result.ok()) {
        // result.error is the system error number of the step that failed.
        throw std::runtime_error("站点文件 " + path + " 无法保存：" + std::strerror(result.error));
    }
}

} // namespace parklane
