// The lane's timeline: what the session signals (plates, the link's state, reconnects, picture
// files that could not be written, the operator's actions) noted as events beside the log's
// lines, and the "事件" view that lists them with their times.
#pragma once

#include "camera/CameraTypes.h"
#include "console/log/LaneEvent.h"

#include <QObject>
#include <QTreeWidget>

namespace parklane {

class LaneSession;
class LogInstrument;

// The events of the log, newest at the bottom: time, kind and what happened. It follows the log
// as long as the view is scrolled to its end.
class LaneEventView : public QTreeWidget {
    // tr() in this class's own context; QTreeWidget's would find none of its translations.
    Q_OBJECT
public:
    LaneEventView(LogInstrument* instrument, QWidget* parent = nullptr);

private:
    void Add(qsizetype index);

    LogInstrument* instrument_;
};

// Notes the session's happenings as events of the log.
class LaneTimeline : public QObject {
    // tr() in this class's own context; QObject's would find none of its translations.
    Q_OBJECT
public:
    LaneTimeline(LaneSession* session, LogInstrument* instrument, QObject* parent = nullptr);

    // The text of the event a change of the link's state gives; empty when nothing that the
    // timeline notes has changed since `before` (byte counts and countdowns are not noted).
    static QString LinkChangeText(const LinkStatus& before, const LinkStatus& now);

private:
    void Note(LaneEventKind kind, const QString& text);
    void OnStateChanged();

    LaneSession* session_;
    LogInstrument* instrument_;
    LinkStatus link_;
};

} // namespace parklane
