// The pieces run on Qt's global pool, which the application waits for as it ends. Only one piece
// runs at a time, so pieces finish in the order they were posted.
#include "camera/virtual/OrderedWork.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace parklane {

OrderedWork::OrderedWork(QObject* parent) : QObject(parent) {
    connect(&running_, &QFutureWatcherBase::finished, this, &OrderedWork::Finished);
}

// A piece still running goes on with its own copies and its result is dropped; nothing waits.
OrderedWork::~OrderedWork() = default;

void OrderedWork::Post(Work work) {
    waiting_.push_back({std::move(work), false});
    StartNext();
}

void OrderedWork::PostLatest(Work work) {
    std::erase_if(waiting_, [](const Piece& piece) { return piece.latestOnly; });
    waiting_.push_back({std::move(work), true});
    StartNext();
}

int OrderedWork::pending() const {
    return static_cast<int>(waiting_.size()) + (busy_ ? 1 : 0);
}

void OrderedWork::StartNext() {
    if (busy_ || waiting_.empty()) {
        return;
    }
    Work work = std::move(waiting_.front().work);
    waiting_.pop_front();
    busy_ = true;
    running_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
}

void OrderedWork::Finished() {
    Finish finish = running_.future().result();
    busy_ = false;
    // What the result is handed to may close the camera and with it this queue.
    const QPointer<OrderedWork> alive(this);
    if (finish) {
        finish();
    }
    if (alive) {
        StartNext();
    }
}

} // namespace parklane
