// Reads a capture file with the real tshark and the project's lane dissector, one row of
// fields per packet, so that tests check captures against what Wireshark itself reads.
#pragma once

#include "console/log/LineRecords.h"
#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/FrameParser.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <cstdio>
#include <gtest/gtest.h>

namespace parklane::test {

// The dissector's fields that the tests compare with the console's own decoder.
inline const QStringList CaptureFields = {"frame.p2p_dir",
                                          "parklane.direction",
                                          "parklane.link",
                                          "parklane.kind",
                                          "parklane.address",
                                          "parklane.command_name",
                                          "parklane.header_crc.status",
                                          "parklane.body_crc.status",
                                          "parklane.line.text",
                                          "parklane.speech.text",
                                          "parklane.card",
                                          "parklane.word",
                                          "parklane.notice",
                                          "parklane.event.kind",
                                          "parklane.event",
                                          "_ws.expert.message",
                                          "frame.len"};

// ran stays false and exitCode stays -1 when tshark did not start or finish in time; errors then
// holds Qt's process error text, and otherwise tshark's standard error.
struct TsharkResult {
    bool ran = false;
    int exitCode = -1;
    QString errors;
    // One map of field name to value per packet; several values of one field joined by '|'.
    std::vector<std::map<QString, QString>> packets;
};

// Blocks for up to 30 s for tshark to start and 120 s for it to finish, then turns each line of
// its standard output into one packet map keyed by the names in CaptureFields.
inline TsharkResult ReadCapture(const QString& path) {
    TsharkResult result;
    // "-E separator=/t" makes tshark separate columns with tabs, which the split below relies on,
    // and "aggregator=|" joins repeated occurrences of one field within a packet.
    QStringList args = {"-n",     "-X",          "lua_script:" LANE_DISSECTOR,
                        "-r",     path,          "-T",
                        "fields", "-E",          "aggregator=|",
                        "-E",     "separator=/t"};
    // The order of the -e arguments fixes the column order, so column i of each output line
    // belongs to CaptureFields[i].
    for (const QString& field : CaptureFields) {
        args << "-e" << field;
    }
    QProcess tshark;
    tshark.start("tshark", args);
    // A timeout or a failed start returns at once with no packets.
    if (!tshark.waitForStarted(30000) || !tshark.waitForFinished(120000)) {
        result.errors = "tshark did not run: " + tshark.errorString();
        return result;
    }
    result.ran = true;
    result.exitCode = tshark.exitCode();
    result.errors = QString::fromUtf8(tshark.readAllStandardError());
    const QString out = QString::fromUtf8(tshark.readAllStandardOutput());
    // SkipEmptyParts drops the empty piece after the final line feed; the tab split keeps empty
    // pieces, so an empty field still holds its column and later fields stay aligned.
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList values = line.split('\t');
        std::map<QString, QString> packet;
        for (int i = 0; i < CaptureFields.size(); ++i) {
            // Every field name gets an entry, empty when the line has too few columns, so
            // packet.at() in the checks below finds every key.
            packet[CaptureFields[i]] = i < values.size() ? values[i] : QString();
        }
        result.packets.push_back(std::move(packet));
    }
    return result;
}

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The fields the dissector must show for one log line, from the console's parser and decoder.
inline void ExpectAgreesWithConsole(const std::map<QString, QString>& packet,
                                    LineDirection direction, const std::string& text,
                                    ByteView shown, const QString& link) {
    // Failures name the log line they came from.
    SCOPED_TRACE(text);
    EXPECT_EQ(packet.at("parklane.direction"), LineDirectionName(direction));
    EXPECT_EQ(packet.at("parklane.link"), link);
    // A notice carries no bytes, so only its direction, link and text are compared.
    if (direction == LineDirection::Notice) {
        EXPECT_EQ(packet.at("parklane.notice"), Q(text));
        return;
    }
    const std::optional<ByteView> bytes = shown;
    // The packet length must equal the number of bytes the log line shows.
    EXPECT_EQ(packet.at("frame.len").toULongLong(), bytes->size());
    // Sent lines must be direction 0; every other direction here must be 1.
    EXPECT_EQ(packet.at("frame.p2p_dir"), direction == LineDirection::Sent ? "0" : "1");
    ControllerReply reply;
    // Only a received line that decodes as a controller reply (result 0) is checked field by field
    // as a reply; sent lines and received lines that do not decode fall through to the frame
    // parser.
    if (direction == LineDirection::Received && DecodeControllerReply(*bytes, reply) == 0) {
        EXPECT_EQ(packet.at("parklane.address").toUInt(), reply.address);
        if (reply.command == CmdCardRead) {
            char card[16];
            // The card becomes at least ten uppercase hex digits, zero-padded, so card
            // 0x9A12345678 reads "9A12345678".
            std::snprintf(card, sizeof card, "%010llX",
                          static_cast<unsigned long long>(reply.card));
            EXPECT_EQ(packet.at("parklane.card"), card);
        } else {
            EXPECT_EQ(packet.at("parklane.word").toUInt(), reply.word);
        }
        return;
    }
    const ParsedFrame f = ParseFrame(*bytes);
    EXPECT_EQ(packet.at("parklane.kind"), FrameKindName(f.kind));
    // Address, command name and CRC status are compared only for controller frames.
    if (f.kind == FrameKind::Controller) {
        EXPECT_EQ(packet.at("parklane.address").toUInt(), f.address);
        EXPECT_EQ(packet.at("parklane.command_name"), f.commandName.c_str());
        EXPECT_EQ(packet.at("parklane.header_crc.status"), f.headerCrcMatches ? "good" : "bad");
        EXPECT_EQ(packet.at("parklane.body_crc.status"), f.bodyCrcMatches ? "good" : "bad");
    }
    // Screen lines are joined with '|' as tshark's aggregator joins them, so a frame with no
    // screen lines must show an empty field.
    QStringList lines;
    for (const ScreenLine& line : f.screenLines) {
        lines << Q(line.textUtf8);
    }
    EXPECT_EQ(packet.at("parklane.line.text"), lines.join('|'));
    // A frame without speech must leave the speech field empty.
    EXPECT_EQ(packet.at("parklane.speech.text"), f.speech ? Q(f.speech->textUtf8) : QString());
}

} // namespace parklane::test
