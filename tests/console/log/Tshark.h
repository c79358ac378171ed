// Reads a capture file with the real tshark and the project's lane dissector, one row of
// fields per packet, so that tests check captures against what Wireshark itself reads.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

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
                                          "_ws.expert.message",
                                          "frame.len"};

struct TsharkResult {
    bool ran = false;
    int exitCode = -1;
    QString errors;
    // One map of field name to value per packet; several values of one field joined by '|'.
    std::vector<std::map<QString, QString>> packets;
};

inline TsharkResult ReadCapture(const QString& path) {
    TsharkResult result;
    QStringList args = {"-n",     "-X",          "lua_script:" LANE_DISSECTOR,
                        "-r",     path,          "-T",
                        "fields", "-E",          "aggregator=|",
                        "-E",     "separator=/t"};
    for (const QString& field : CaptureFields) {
        args << "-e" << field;
    }
    QProcess tshark;
    tshark.start("tshark", args);
    if (!tshark.waitForStarted(30000) || !tshark.waitForFinished(120000)) {
        result.errors = "tshark did not run: " + tshark.errorString();
        return result;
    }
    result.ran = true;
    result.exitCode = tshark.exitCode();
    result.errors = QString::fromUtf8(tshark.readAllStandardError());
    const QString out = QString::fromUtf8(tshark.readAllStandardOutput());
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList values = line.split('\t');
        std::map<QString, QString> packet;
        for (int i = 0; i < CaptureFields.size(); ++i) {
            packet[CaptureFields[i]] = i < values.size() ? values[i] : QString();
        }
        result.packets.push_back(std::move(packet));
    }
    return result;
}

} // namespace parklane::test
