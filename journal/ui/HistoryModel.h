// The journal as a table for the history window: newest first, rows fetched as they come into
// view, thumbnails of both pictures decoded off the window's thread.
#pragma once

#include "journal/JournalQuery.h"
#include "journal/ui/ThumbnailLoader.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>

#include <deque>
#include <memory>
#include <vector>

namespace parklane::journal {

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Scene,
        PlatePicture,
        Time,
        Lane,
        Plate,
        Color,
        Confidence,
        Retrigger,
        Verdict,
        Truth,
        Camera,
        ColumnCount
    };
    // Rows read from the journal at a time, as the view scrolls towards the end.
    static constexpr int PageSize = 200;
    static constexpr QSize SceneThumbnail{96, 54};
    static constexpr QSize PlateThumbnail{96, 30};

    explicit HistoryModel(std::shared_ptr<JournalReader> reader, QObject* parent = nullptr);

    // Shows the reads a filter selects, from the newest; returns how many there are.
    std::int64_t SetFilter(const JournalFilter& filter);
    const JournalFilter& filter() const { return filter_; }
    // The read shown in a row, or null.
    const JournalRow* RowAt(int row) const;
    // Reads a row again from the journal (after it was marked wrong).
    void Reload(int row);
    // Puts reads that came since the filter was set at the top; returns how many.
    int FetchNewer();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The journal could not be read; the text says why.
    void ReadFailed(const QString& text);

private:
    QVariant Thumbnail(int row, bool scene) const;
    void OnThumbnail(quint64 key, const QImage& image, bool done);

    std::shared_ptr<JournalReader> reader_;
    JournalFilter filter_;
    std::deque<JournalRow> rows_; // grows at both ends without moving what it holds
    // Where each read is: row = sequence - firstSequence_, which stays true as reads are put at
    // the top and added at the end, so that a thumbnail finds its row at once.
    QHash<std::int64_t, qint64> sequenceOfId_;
    qint64 firstSequence_ = 0;
    std::optional<RowCursor> cursor_;
    bool exhausted_ = true;
    std::int64_t baselineId_ = 0; // reads above it came after the filter was set
    // Thumbnails by key (id * 2, + 1 for the plate picture); a null image is a picture that
    // could not be decoded. Bounded, so that scrolling through any journal keeps memory small.
    mutable QCache<quint64, QImage> thumbnails_;
    mutable QSet<quint64> waiting_;
    ThumbnailLoader* loader_;
};

} // namespace parklane::journal
