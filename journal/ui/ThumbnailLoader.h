// Decodes the history's thumbnails on a thread of their own, newest request first, so that
// scrolling never waits for a picture.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace parklane::journal {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Requests waiting beyond this many are dropped, oldest first: rows scrolled past long ago.
    static constexpr std::size_t MaxWaiting = 64;

    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Asks for the JPEG file at `path` decoded to fit `size`; the answer carries `key`.
    void Request(quint64 key, const QString& path, QSize size);
    // Forgets every waiting request (a new filter).
    void Clear();

signals:
    // On the loader's owner's thread. `image` is null when the file could not be decoded
    // (`done` true) or the request was dropped unanswered (`done` false: ask again).
    void Loaded(quint64 key, const QImage& image, bool done);

private:
    struct Job {
        quint64 key;
        QString path;
        QSize size;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_; // newest at the front
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace parklane::journal
