// crc, hexline, decode and parse: bytes in as hex arguments, one answer out.
#include "FrameCommands.h"

#include "Arguments.h"
#include "ControllerFrame.h"
#include "FrameParser.h"
#include "FrameReports.h"
#include "HexText.h"
#include "LogLines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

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

// Runs `one` over every line of the file (standard input for "-"), each giving one result
// line. A line that is not hex bytes gets its error as its result, and the rest are still read.
// Returns ExitDone when `one` found every line good.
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
    int status = ExitDone;
    std::string line;
    for (bool first = true; std::getline(*in, line); first = false) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // saved on a system that ends lines with CR LF
        }
        if (first && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3); // a byte-order mark that some editors put first
        }
        try {
            if (!one(BytesOfLogLine(line))) {
                status = ExitNegative;
            }
        } catch (const UsageError& e) {
            out << (json ? ErrorJson(e.what()) : "error: " + EscapedForMessage(e.what()) + "\n");
            status = ExitNegative;
        }
    }
    if (in->bad()) {
        throw std::runtime_error("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    }
    return status;
}

int RunDecode(Args args, std::ostream& out) {
    const InputOptions options = TakeInputOptions(args);
    if (options.file) {
        return ForEachLine(*options.file, options.json, out, [&](const Bytes& bytes) {
            const DecodedReply decoded = DecodeReply(bytes);
            out << (options.json ? ReplyJson(decoded) : ReplyLine(decoded) + "\n");
            return decoded.decoded();
        });
    }
    const DecodedReply decoded = DecodeReply(BytesOfArguments("decode", options.rest));
    out << (options.json ? ReplyJson(decoded) : ReplyText(decoded));
    return decoded.decoded() ? ExitDone : ExitNegative;
}

int RunParse(Args args, std::ostream& out) {
    const InputOptions options = TakeInputOptions(args);
    if (options.file) {
        return ForEachLine(*options.file, options.json, out, [&](const Bytes& bytes) {
            const ParsedFrame frame = ParseFrame(bytes);
            out << (options.json ? ParsedFrameJson(bytes, frame)
                                 : ParsedFrameLine(bytes, frame) + "\n");
            return frame.valid;
        });
    }
    const Bytes bytes = BytesOfArguments("parse", options.rest);
    const ParsedFrame frame = ParseFrame(bytes);
    out << (options.json ? ParsedFrameJson(bytes, frame) : ParsedFrameText(bytes, frame));
    return frame.valid ? ExitDone : ExitNegative;
}

constexpr const char* LogLineHelp =
    "HEX: bytes with or without blanks (55D544 or \"55 D5 44\"), in one or more arguments.\n"
    "LOG-LINE: a line copied from the console's message log as it stands: a sent frame's hex\n"
    "  line, \"发送 IP: 55 D5 ...\", \"接收 IP: 55 D5 ... \", each with or without the\n"
    "  \"HH:MM:SS.mmm\" time and TAB that \"copy with times\" puts before it.\n"
    "--file PATH: one result line for every line of PATH (- reads standard input); a line\n"
    "  that is not bytes gets \"error: ...\" as its result. Exit status 1 when any line\n"
    "  gave a negative answer or an error.\n"
    "--json: the result as one JSON object (one per line with --file).\n";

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
    "decodes a reply in a received block; exit status 1 when there is none",
    RunDecode,
    false,
    LogLineHelp,
};

const Subcommand ParseSubcommand = {
    "parse",
    {"parse [--json] HEX...|LOG-LINE", "parse [--json] --file PATH|-"},
    "lists the fields and problems of a frame; exit status 1 when it is not valid",
    RunParse,
    false,
    LogLineHelp,
};

} // namespace parklane::lanectl
