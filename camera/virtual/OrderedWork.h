// Work that would hold up its owner's thread (drawing and encoding pictures) runs on the thread
// pool, one piece after another in the order it was posted, and what is made is handed back on
// the owner's thread in that same order.
#pragma once

#include <QFutureWatcher>
#include <QObject>

#include <deque>
#include <functional>

namespace parklane {

class OrderedWork : public QObject {
    Q_OBJECT
public:
    // What is done with a piece's result, back on the owner's thread.
    using Finish = std::function<void()>;
    // One piece of work, run on a pool thread. It must touch nothing but its own copies: it may
    // still be running after its owner has gone, and its Finish is then never called.
    using Work = std::function<Finish()>;

    explicit OrderedWork(QObject* parent = nullptr);
    ~OrderedWork() override;

    // Runs work after everything posted before it.
    void Post(Work work);
    // Like Post, but a piece that stands for the latest state only (a video frame): the one
    // posted this way before is dropped if it has not started yet.
    void PostLatest(Work work);

    // Pieces posted whose Finish has not run yet.
    int pending() const;

private:
    struct Piece {
        Work work;
        bool latestOnly = false;
    };
    void StartNext();
    void Finished();

    std::deque<Piece> waiting_;
    QFutureWatcher<Finish> running_{this};
    bool busy_ = false;
};

} // namespace parklane
