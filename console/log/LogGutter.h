// The narrow strip left of the message log's lines: each line's time, and a reply's latency, a
// request's no-answer mark or a faulty reply's mark, and a sent frame's command name.
#pragma once

#include <QString>
#include <QWidget>

namespace parklane {

class LogInstrument;
class MessageLog;

// The mark of a request that got no answer in time.
inline const QString NoAnswerMark = QStringLiteral("无应答");
// The mark of a received reply whose CRC or length is wrong.
QString FaultyReplyMark();
// The mark of a sound reply from another address than the card read before it asked.
QString WrongAddressMark();

// The narrow strip left of the log's lines: each line's time, and a reply's latency or a
// request's no-answer mark.
class LogGutter : public QWidget {
public:
    LogGutter(MessageLog* log, LogInstrument* instrument);
    int PreferredWidth() const;
    // The widths of the mark's and the command's columns.
    int MarkWidth() const;
    int CommandWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MessageLog* log_;
    LogInstrument* instrument_;
};

} // namespace parklane
