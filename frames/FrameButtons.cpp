// The saved frame buttons' file: JSON read and checked button by button, written durably.
#include "frames/FrameButtons.h"

#include "files/DurableFile.h"
#include "frames/RawFrame.h"
#include "options/NumberRules.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parklane {

namespace {

// What the file says it is, so that another JSON file is never taken for one.
constexpr std::string_view FileFormat = "parklane-frame-buttons";
// Files with a higher version are refused with a message; any positive version up to this one is
// read.
constexpr int FileVersion = 1;

using Json = nlohmann::json;

// Numbers buttons from 1 and adds the name, escaped, when one is known.
std::string ButtonPlace(std::size_t index, const std::string& name) {
    std::string place = "第 " + std::to_string(index + 1) + " 个按钮";
    if (!name.empty()) {
        place += " \"" + EscapedForMessage(name) + "\"";
    }
    return place;
}

// A button holding a builder uses its field values; otherwise it uses raw hex with fill defaulting
// to true. at() and get() throw on a missing key or a wrong type, and ParseFrameButtons turns that
// into a message. repeatMs defaults to 1000.
FrameButton ReadButton(const Json& item) {
    if (!item.is_object()) {
        throw std::runtime_error("不是一个对象");
    }
    FrameButton button;
    button.name = item.at("name").get<std::string>();
    if (button.name.empty()) {
        throw std::runtime_error("没有名字");
    }
    if (item.contains("builder")) {
        button.builder = item.at("builder").get<std::string>();
        button.values = item.at("values").get<std::vector<std::string>>();
    } else {
        button.hex = item.at("hex").get<std::string>();
        button.fill = item.value("fill", true);
    }
    const std::int64_t repeat = item.value("repeatMs", std::int64_t{1000});
    if (repeat < ShortestRepeat.count() || repeat > LongestRepeat.count()) {
        throw std::runtime_error("重复间隔 " + std::to_string(repeat) + " 毫秒不在 " +
                                 std::to_string(ShortestRepeat.count()) + " 到 " +
                                 std::to_string(LongestRepeat.count()) + " 毫秒之间");
    }
    button.repeat = std::chrono::milliseconds(repeat);
    // The frame is built while loading, so a button that cannot produce one rejects the file
    // rather than failing later when pressed.
    const BuiltFrame frame = FrameOfButton(button);
    if (!frame.ok()) {
        throw std::runtime_error(frame.error);
    }
    return button;
}

} // namespace

// A non-empty builder name decides the form; hex and fill are then ignored.
BuiltFrame FrameOfButton(const FrameButton& button) {
    if (!button.builder.empty()) {
        return BuildFromFields(button.builder, button.values);
    }
    BuiltFrame built;
    HexRead read = ReadHexText(button.hex);
    // Hex that parses but holds no bytes counts as an error.
    if (read.ok() && read.bytes.empty()) {
        read.error = "没有字节";
    }
    // Filling happens only for well-read bytes, with fill set, that look like a controller frame.
    // Its result, including any error, replaces the plain read.
    if (read.ok() && button.fill && IsControllerFrame(read.bytes)) {
        read = FillControllerFrame(read.bytes);
    }
    built.frame = std::move(read.bytes);
    built.error = std::move(read.error);
    return built;
}

ButtonsRead ParseFrameButtons(std::string_view text) {
    ButtonsRead read;
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // "parse error at line 3, column 7: syntax error ..." from the reader names the place.
        read.error = std::string("不是 JSON: ") + e.what();
        return read;
    }
    if (!document.is_object() || document.value("format", std::string()) != FileFormat) {
        read.error = "不是帧按钮文件(缺少 \"format\": \"" + std::string(FileFormat) + "\")";
        return read;
    }
    const Json version = document.value("version", Json());
    // A missing version reads as null and fails here, as does 0 or a non-integer.
    if (!version.is_number_integer() || version.get<std::int64_t>() < 1) {
        read.error = "\"version\" 应为正整数";
        return read;
    }
    if (version.get<std::int64_t>() > FileVersion) {
        read.error = "文件版本 " + std::to_string(version.get<std::int64_t>()) +
                     " 由更新的 Parklane 写成，这里只认得版本 " + std::to_string(FileVersion);
        return read;
    }
    const Json buttons = document.value("buttons", Json());
    if (!buttons.is_array()) {
        read.error = "\"buttons\" 应为数组";
        return read;
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Json& item = buttons[i];
        // The name is taken separately so the error can name the button even when ReadButton
        // throws before reading it. A non-string name is left out.
        const std::string name =
            item.is_object() && item.contains("name") && item["name"].is_string()
                ? item["name"].get<std::string>()
                : std::string();
        try {
            read.buttons.push_back(ReadButton(item));
        } catch (const Json::exception& e) {
            read.error = ButtonPlace(i, name) + ": " + e.what();
        } catch (const std::exception& e) {
            read.error = ButtonPlace(i, name) + ": " + e.what();
        }
        // One bad button discards all of them: a file loads whole or not at all.
        if (!read.error.empty()) {
            read.buttons.clear();
            return read;
        }
    }
    return read;
}

// Writes the same keys ReadButton expects, using the builder form when a builder name is set and
// the hex form otherwise.
std::string FrameButtonsJson(const std::vector<FrameButton>& buttons) {
    Json list = Json::array();
    for (const FrameButton& button : buttons) {
        Json item = {{"name", button.name}};
        if (!button.builder.empty()) {
            item["builder"] = button.builder;
            item["values"] = button.values;
        } else {
            item["hex"] = button.hex;
            item["fill"] = button.fill;
        }
        item["repeatMs"] = button.repeat.count();
        list.push_back(std::move(item));
    }
    const Json document = {
        {"format", FileFormat}, {"version", FileVersion}, {"buttons", std::move(list)}};
    // Indented by two spaces and ending with a newline.
    return document.dump(2) + "\n";
}

ButtonsRead ReadFrameButtons(const std::string& path) {
    ButtonsRead read;
    // Never blocks on a FIFO or a device placed under the name: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file gives no buttons and no error. Any other open failure reports its
        // strerror text.
        if (errno != ENOENT) {
            read.error = std::strerror(errno);
        }
        return read; // no file yet: no buttons
    }
    std::string text;
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        read.error = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        read.error = "不是普通文件";
    } else if (static_cast<std::uintmax_t>(info.st_size) > MaxButtonsFileSize) {
        read.error =
            "文件超过 " + std::to_string(MaxButtonsFileSize >> 20) + " MiB，不像帧按钮文件";
    } else {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // A read cut short by a signal is retried rather than reported.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                read.error = std::strerror(errno);
                break;
            }
            if (n == 0) {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
            if (text.size() > MaxButtonsFileSize) {
                read.error =
                    "文件超过 " + std::to_string(MaxButtonsFileSize >> 20) + " MiB，不像帧按钮文件";
                break;
            }
        }
    }
    ::close(fd);
    if (!read.error.empty()) {
        return read;
    }
    return ParseFrameButtons(text);
}

std::string WriteFrameButtons(const std::string& path, const std::vector<FrameButton>& buttons) {
    const std::string text = FrameButtonsJson(buttons);
    const DurableWriteResult result =
        WriteFileDurably(path, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    // An empty string means the file was written; otherwise the result is the strerror text of the
    // failure.
    return result.ok() ? std::string() : std::string(std::strerror(result.error));
}

} // namespace parklane
