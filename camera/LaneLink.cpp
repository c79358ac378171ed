// Answers of the lane link's requests, always on a later turn.
#include "camera/LaneLink.h"

#include <QMetaObject>

namespace parklane {

void AnswerLater(QObject* context, Done done, const Outcome& outcome) {
    QMetaObject::invokeMethod(
        context, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

void AnswerLater(QObject* context, SnapshotDone done, const Outcome& outcome,
                 const QByteArray& jpeg) {
    QMetaObject::invokeMethod(
        context, [done = std::move(done), outcome, jpeg] { done(outcome, jpeg); },
        Qt::QueuedConnection);
}

} // namespace parklane
