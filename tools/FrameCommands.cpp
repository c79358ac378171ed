// crc, hexline, decode and parse: bytes in as hex arguments, one answer out.
#include "FrameCommands.h"

#include "Arguments.h"
#include "ControllerFrame.h"
#include "FrameParser.h"
#include "FrameReports.h"
#include "HexText.h"
#include "LogLines.h"

namespace parklane::lanectl {

namespace {

// The bytes of a subcommand that takes HEX...: at least one argument, which may be "" for none.
Bytes RequiredHex(const char* subcommand, Args args) {
    if (args.empty()) {
        throw UsageError(std::string("missing HEX (usage: lanectl ") + subcommand +
                         " HEX...; \"\" stands for no bytes)");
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

int RunDecode(Args args, std::ostream& out) {
    bool json = false;
    const std::vector<std::string> rest = TakeJsonFlag(args, json);
    const DecodedReply decoded = DecodeReply(RequiredHex("decode", rest));
    out << (json ? ReplyJson(decoded) : ReplyText(decoded));
    return decoded.decoded() ? ExitDone : ExitNegative;
}

int RunParse(Args args, std::ostream& out) {
    bool json = false;
    const std::vector<std::string> rest = TakeJsonFlag(args, json);
    const Bytes bytes = RequiredHex("parse", rest);
    const ParsedFrame frame = ParseFrame(bytes);
    out << (json ? ParsedFrameJson(bytes, frame) : ParsedFrameText(bytes, frame));
    return frame.valid ? ExitDone : ExitNegative;
}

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
    {"decode [--json] HEX..."},
    "decodes a reply in a received block; exit status 1 when there is none",
    RunDecode,
};

const Subcommand ParseSubcommand = {
    "parse",
    {"parse [--json] HEX..."},
    "lists the fields and problems of a frame; exit status 1 when it is not valid",
    RunParse,
};

} // namespace parklane::lanectl
