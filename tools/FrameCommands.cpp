// crc, hexline, decode and parse: bytes in as hex arguments, one answer out.
#include "tools/FrameCommands.h"

#include "protocol/ControllerFrame.h"
#include "protocol/FrameParser.h"
#include "protocol/HexText.h"
#include "protocol/LogLines.h"
#include "tools/Arguments.h"
#include "tools/FrameReports.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace parklane::lanectl {

namespace {

// The bytes of a subcommand that takes HEX...: at least one argument, which may be "" for none.
[[noreturn]] void MissingHex(const char* subcommand) {
    throw UsageError(std::string("missing HEX (usage: lanectl ") + subcommand +
                     " HEX...; \"\" stands for no bytes)");
}

Bytes RequiredHex(const char* subcommand, Args args) {
    if (args.empty()) {
        MissingHex(subcommand);
    }
    return ParseHexArguments(args);
}

int RunCrc(Args args, std::ostream& out) {
    const Bytes bytes = RequiredHex("crc", args);
    out << HexNumber(CalcCrc16(CrcSeed, CrcPolynomial, bytes, 0, static_cast<int>(bytes.size())), 4)
        << '\n';
    return ExitDone;
}

int RunHexline(Args args, std::ostream& out) {
    out << HexLogLine(RequiredHex("hexline", args)) << '\n';
    return ExitDone;
}

// The bytes of decode's or parse's arguments: HEX... or one line copied from the log, which
// the shell may have split at its blanks.
Bytes BytesOfArguments(const char* subcommand, Args args) {
    if (args.empty()) {
        MissingHex(subcommand);
    }
    std::string line;
    for (const std::string& arg : args) {
        line += (line.empty() ? "" : " ") + arg;
    }
    return BytesOfLogLine(line);
}

// The first line of a log saved as CSV by the console.
constexpr std::string_view SavedCsvHeader =
    "time,monotonic_ms,direction,link,bytes,line,summary,latency_ms";

// The fields of one CSV record: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<std::string> CsvFields(std::string_view record) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

// Reads a log file line by line: a log saved as text, lines copied from the log, or bare hex; or,
// when its first line is the console's CSV header, the records of a log saved as CSV, whose
// quoted fields may run over several lines.
class LogFileReader {
public:
    explicit LogFileReader(std::istream& in) : in_(in) {}

    // The next line, or the next CSV record; false at the end.
    bool Next(std::string& record) {
        if (!ReadLine(record)) {
            return false;
        }
        if (first_) {
            first_ = false;
            if (record.starts_with("\xEF\xBB\xBF")) {
                record.erase(0, 3); // a byte-order mark, as the CSV and some editors put first
            }
            if (record == SavedCsvHeader) {
                csv_ = true;
                if (!ReadLine(record)) {
                    return false;
                }
            }
        }
        // A record goes on while a quoted field is open: an odd count of quotes so far.
        while (csv_ && std::count(record.begin(), record.end(), '"') % 2 != 0) {
            std::string more;
            if (!ReadLine(more)) {
                break;
            }
            record += "\n" + more;
        }
        return true;
    }
    bool csv() const { return csv_; }
    bool bad() const { return in_.bad(); }

private:
    bool ReadLine(std::string& line) {
        if (!std::getline(in_, line)) {
            return false;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // saved on a system that ends lines with CR LF, or a CSV row
        }
        return true;
    }

    std::istream& in_;
    bool first_ = true;
    bool csv_ = false;
};

// What one line or record of a log file holds: its bytes, the text of a notice, or a lane event
// ("车牌: 京A12345") that a CSV keeps between the lines.
struct LogFileEntry {
    Bytes bytes;
    std::optional<std::string> notice;
    std::optional<std::string> event;
    std::string time;      // as the file gives it, when it does
    std::string direction; // "sent", "received" or "notice", when the file says
};

LogFileEntry EntryOfCsvRecord(const std::string& record) {
    // time, monotonic_ms, direction, link, bytes, line, summary, latency_ms
    constexpr std::size_t Time = 0, Direction = 2, ByteColumn = 4, Line = 5, Summary = 6;
    const std::vector<std::string> fields = CsvFields(record);
    if (fields.size() <= Line) {
        throw UsageError("a CSV row of " + std::to_string(fields.size()) +
                         " columns, the log's rows have 8");
    }
    // The direction as its English name, whichever language wrote it.
    const std::string direction(SavedDirectionName(fields[Direction]));
    if (direction == "notice") {
        return {{}, fields[Line], std::nullopt, fields[Time], direction};
    }
    if (direction == "event") {
        // An event's kind stands in the summary's column.
        const std::string kind = fields.size() > Summary ? fields[Summary] : std::string();
        return {{},
                std::nullopt,
                kind.empty() ? fields[Line] : kind + ": " + fields[Line],
                fields[Time],
                direction};
    }
    return {ParseHexArguments(std::vector<std::string>{fields[ByteColumn]}), std::nullopt,
            std::nullopt, fields[Time], direction};
}

LogFileEntry EntryOfLine(std::string_view line) {
    const LogLineParts parts = ReadLogLine(line);
    std::string direction(parts.savedDirection);
    if (direction.empty() && parts.direction != LogLineParts::Direction::Bytes) {
        direction = parts.direction == LogLineParts::Direction::Sent ? "sent" : "received";
    }
    if (parts.direction == LogLineParts::Direction::Notice) {
        return {{}, std::string(parts.notice), std::nullopt, std::string(parts.time), direction};
    }
    return {ParseHexArguments(std::vector<std::string>{std::string(parts.hex)}), std::nullopt,
            std::nullopt, std::string(parts.time), direction};
}

// Runs `one` over every line of the file (standard input for "-"), or every row of a log saved
// as CSV, each giving one result line. A line that is not hex bytes gets its error as its result,
// and the rest are still read; a notice of the console gets "notice: " and its text. Returns
// ExitDone when `one` found every line good.
template <typename One>
int ForEachLine(const std::string& path, bool json, std::ostream& out, One one) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            throw std::runtime_error("cannot read " + Quoted(path) + ": it is a folder");
        }
        file.open(path, std::ios::binary);
        if (!file) {
            throw std::runtime_error("cannot read " + Quoted(path) + ": " + std::strerror(errno));
        }
        in = &file;
    }
    LogFileReader reader(*in);
    int status = ExitDone;
    std::string line;
    while (reader.Next(line)) {
        if (reader.csv() && line.empty()) {
            continue; // no row: the blank line at the end of a file, say
        }
        try {
            const LogFileEntry entry = reader.csv() ? EntryOfCsvRecord(line) : EntryOfLine(line);
            if (entry.notice) {
                out << (json ? WithLinePlace(NoticeJson(*entry.notice), entry.time, entry.direction)
                             : "notice: " + EscapedForMessage(*entry.notice) + "\n");
                continue;
            }
            if (entry.event) {
                out << (json ? WithLinePlace(EventJson(*entry.event), entry.time, entry.direction)
                             : "event: " + EscapedForMessage(*entry.event) + "\n");
                continue;
            }
            std::ostringstream result;
            if (!one(entry.bytes, result)) {
                status = ExitNegative;
            }
            // JSON says when and which way each line went; the text lines stay as they were.
            out << (json ? WithLinePlace(result.str(), entry.time, entry.direction) : result.str());
        } catch (const UsageError& e) {
            out << (json ? ErrorJson(e.what()) : "error: " + EscapedForMessage(e.what()) + "\n");
            status = ExitNegative;
        }
    }
    if (reader.bad()) {
        throw std::runtime_error("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    }
    return status;
}

int RunDecode(Args args, std::ostream& out) {
    const InputOptions options = TakeInputOptions(args);
    if (options.file) {
        return ForEachLine(*options.file, options.json, out,
                           [&](const Bytes& bytes, std::ostream& line) {
                               const CheckedReply checked = CheckReply(bytes, options.language);
                               line << (options.json ? ReplyJson(checked, options.language)
                                                     : ReplyLine(checked, options.language) + "\n");
                               return checked.sound();
                           });
    }
    const CheckedReply checked =
        CheckReply(BytesOfArguments("decode", options.rest), options.language);
    out << (options.json ? ReplyJson(checked, options.language)
                         : ReplyText(checked, options.language));
    return checked.sound() ? ExitDone : ExitNegative;
}

int RunParse(Args args, std::ostream& out) {
    const InputOptions options = TakeInputOptions(args);
    if (options.file) {
        return ForEachLine(
            *options.file, options.json, out, [&](const Bytes& bytes, std::ostream& line) {
                const ParsedFrame frame = ParseFrame(bytes, options.language);
                line << (options.json ? ParsedFrameJson(bytes, frame)
                                      : ParsedFrameLine(bytes, frame, options.language) + "\n");
                return frame.valid;
            });
    }
    const Bytes bytes = BytesOfArguments("parse", options.rest);
    const ParsedFrame frame = ParseFrame(bytes, options.language);
    out << (options.json ? ParsedFrameJson(bytes, frame)
                         : ParsedFrameText(bytes, frame, options.language));
    return frame.valid ? ExitDone : ExitNegative;
}

constexpr const char* LogLineHelp =
    "HEX: bytes with or without blanks (55D544 or \"55 D5 44\"), in one or more arguments.\n"
    "LOG-LINE: a line copied from the console's message log as it stands: a sent frame's hex\n"
    "  line, \"发送 IP: 55 D5 ...\", \"接收 IP: 55 D5 ... \", each with or without the\n"
    "  \"HH:MM:SS.mmm\" time and TAB that \"copy with times\" puts before it.\n";

} // namespace

const Subcommand CrcSubcommand = {
    "crc",
    {"crc HEX..."},
    "prints the CRC-16 of the bytes (seed FFFF, polynomial 8408) as four hex digits",
    RunCrc,
};

const Subcommand HexlineSubcommand = {
    "hexline",
    {"hexline HEX..."},
    "prints the bytes as the message log shows a sent frame (each after a blank)",
    RunHexline,
};

const Subcommand DecodeSubcommand = {
    "decode",
    {"decode [--json] HEX...|LOG-LINE", "decode [--json] --file PATH|-"},
    "decodes a reply in a received block; exit status 1 when there is none or its frame has a "
    "wrong CRC or length",
    RunDecode,
    false,
    LogLineHelp,
    nullptr,
    {std::begin(InputOptionList), std::end(InputOptionList)},
};

const Subcommand ParseSubcommand = {
    "parse",
    {"parse [--json] HEX...|LOG-LINE", "parse [--json] --file PATH|-"},
    "lists the fields and problems of a frame; exit status 1 when it is not valid",
    RunParse,
    false,
    LogLineHelp,
    nullptr,
    {std::begin(InputOptionList), std::end(InputOptionList)},
};

} // namespace parklane::lanectl
