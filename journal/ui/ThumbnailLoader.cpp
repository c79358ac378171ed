// The history's thumbnail decoder thread.
#include "journal/ui/ThumbnailLoader.h"

#include "camera/jpeg/JpegImage.h"

namespace parklane::journal {

// The worker starts here; worker_ is declared last, so the mutex, condition and queue exist before
// Run touches them.
ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent), worker_([this] { Run(); }) {}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped without any Loaded answer, since the loader is going away.
        jobs_.clear();
    }
    wake_.notify_all();
    // Blocks until a decode in progress finishes.
    worker_.join();
}

void ThumbnailLoader::Request(quint64 key, const QString& path, QSize size) {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_front({key, path, size});
        // With 64 waiting, a 65th request pushes the oldest one off the back.
        while (jobs_.size() > MaxWaiting) {
            dropped.push_back(std::move(jobs_.back()));
            jobs_.pop_back();
        }
    }
    wake_.notify_one();
    // Emitted after the lock is released, so a slot that calls Request again cannot deadlock.
    for (const Job& job : dropped) {
        emit Loaded(job.key, QImage(), false);
    }
}

void ThumbnailLoader::Clear() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
    for (const Job& job : dropped) {
        emit Loaded(job.key, QImage(), false);
    }
}

void ThumbnailLoader::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // libjpeg scales by 1/2, 1/4 or 1/8 while decoding; the rest is a smooth reduction.
        const JpegResult decoded = LoadJpegFile(job.path, job.size);
        QImage image;
        if (decoded.ok()) {
            image = decoded.image.scaled(job.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // Queued onto this object's thread; done is true even when decoding failed and the image
        // is null.
        QMetaObject::invokeMethod(
            this, [this, key = job.key, image] { emit Loaded(key, image, true); },
            Qt::QueuedConnection);
    }
}

} // namespace parklane::journal
