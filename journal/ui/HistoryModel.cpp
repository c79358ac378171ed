// The history's table model.
#include "journal/ui/HistoryModel.h"

#include <QBrush>
#include <QDateTime>

#include <cmath>

namespace parklane::journal {

namespace {

// About 3,000 scene thumbnails.
constexpr int ThumbnailCacheBytes = 64 * 1024 * 1024;

// Each read has two keys, one per picture: id 7 gives 14 for the scene and 15 for the close-up.
// OnThumbnail undoes this with key / 2 and key % 2, so the two must change together.
quint64 ThumbnailKey(std::int64_t id, bool scene) {
    return static_cast<quint64>(id) * 2 + (scene ? 0 : 1);
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The cache's cost is counted in bytes of decoded image, so its limit bounds memory rather than a
// number of thumbnails. Nothing is read here: exhausted_ starts true, so the view asks for no rows
// until SetFilter runs.
HistoryModel::HistoryModel(std::shared_ptr<JournalReader> reader, QObject* parent)
    : QAbstractTableModel(parent), reader_(std::move(reader)), loader_(new ThumbnailLoader(this)) {
    thumbnails_.setMaxCost(ThumbnailCacheBytes);
    connect(loader_, &ThumbnailLoader::Loaded, this, &HistoryModel::OnThumbnail);
}

// Everything the old filter showed is dropped inside one reset, including the row index and the
// loader's queue, before the journal is asked anything.
std::int64_t HistoryModel::SetFilter(const JournalFilter& filter) {
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    sequenceOfId_.clear();
    firstSequence_ = 0;
    cursor_.reset();
    exhausted_ = false;
    loader_->Clear();
    std::int64_t count = 0;
    try {
        // The newest id is taken before any page is read, so fetchMore can leave anything newer to
        // FetchNewer and no read is shown twice.
        baselineId_ = reader_->LastId();
        count = reader_->Count(filter_);
    } catch (const JournalError& e) {
        // On a failed read the model stays empty and marked exhausted, so the view asks for no
        // page, and the count returned is 0.
        exhausted_ = true;
        endResetModel();
        emit ReadFailed(QString::fromUtf8(e.what()));
        return 0;
    }
    endResetModel();
    if (canFetchMore({})) {
        fetchMore({});
    }
    return count;
}

const JournalRow* HistoryModel::RowAt(int row) const {
    return row >= 0 && row < rowCount() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

// The read is fetched again by id and replaces the row in place, so its position and its row index
// entry stay valid; a read the journal no longer returns leaves the row as it was.
void HistoryModel::Reload(int row) {
    const JournalRow* shown = RowAt(row);
    if (shown == nullptr) {
        return;
    }
    try {
        if (auto fresh = reader_->Row(shown->id)) {
            rows_[static_cast<std::size_t>(row)] = std::move(*fresh);
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    } catch (const JournalError& e) {
        emit ReadFailed(QString::fromUtf8(e.what()));
    }
}

// Comparing the newest id with the baseline first keeps a quiet journal to one query per poll. The
// baseline moves to the newest id even when the filter selects none of the new reads, so they are
// not looked at again.
int HistoryModel::FetchNewer() {
    std::vector<JournalRow> fresh;
    try {
        const std::int64_t last = reader_->LastId();
        if (last <= baselineId_) {
            return 0;
        }
        fresh = reader_->FetchNewerThan(filter_, baselineId_);
        baselineId_ = last;
    } catch (const JournalError& e) {
        emit ReadFailed(QString::fromUtf8(e.what()));
        return 0;
    }
    if (fresh.empty()) {
        return 0;
    }
    const int count = static_cast<int>(fresh.size());
    beginInsertRows({}, 0, count - 1);
    // Lowering firstSequence_ by the number of new rows keeps row = sequence - firstSequence_ true
    // for rows already shown: with firstSequence_ 0 and a read at sequence 5, three new reads take
    // -3, -2 and -1, and the old read is now row 5 - (-3) = 8.
    firstSequence_ -= count;
    for (int i = 0; i < count; ++i) {
        sequenceOfId_.insert(fresh[static_cast<std::size_t>(i)].id, firstSequence_ + i);
    }
    rows_.insert(rows_.begin(), std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    endInsertRows();
    return count;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !exhausted_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || exhausted_) {
        return;
    }
    std::vector<JournalRow> page;
    try {
        page = reader_->FetchPage(filter_, cursor_, PageSize);
    } catch (const JournalError& e) {
        exhausted_ = true;
        emit ReadFailed(QString::fromUtf8(e.what()));
        return;
    }
    exhausted_ = page.size() < static_cast<std::size_t>(PageSize);
    if (page.empty()) {
        return;
    }
    // The cursor moves to the last row read before newer reads are dropped below, so the next page
    // starts after them and they are not read again.
    cursor_ = RowCursor{page.back().timeMs, page.back().id};
    // A read that came after the filter was set is already at the top.
    std::erase_if(page, [&](const JournalRow& row) { return row.id > baselineId_; });
    if (page.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Sequence numbers go on from the current last row, so sequence - firstSequence_ is the
        // row each read lands on.
        sequenceOfId_.insert(page[i].id, firstSequence_ + first + static_cast<qint64>(i));
    }
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()),
                 std::make_move_iterator(page.end()));
    endInsertRows();
}

// Called from data() on every repaint, so each step is cheap: a cached null image is an
// undecodable picture and shows nothing, an empty path asks for nothing, and waiting_ keeps a
// picture from being requested again while it is decoded. Until OnThumbnail answers, the cell has
// no decoration.
QVariant HistoryModel::Thumbnail(int row, bool scene) const {
    const JournalRow& r = rows_[static_cast<std::size_t>(row)];
    const quint64 key = ThumbnailKey(r.id, scene);
    if (const QImage* image = thumbnails_.object(key)) {
        return image->isNull() ? QVariant() : QVariant(*image);
    }
    const std::string path = reader_->PicturePath(scene ? r.scenePicture : r.platePicture);
    if (path.empty() || waiting_.contains(key)) {
        return {};
    }
    waiting_.insert(key);
    loader_->Request(key, QString::fromStdString(path), scene ? SceneThumbnail : PlateThumbnail);
    return {};
}

// The key leaves waiting_ either way, so a picture whose decode was not done is asked for again at
// the next repaint. A cost of at least 1 keeps a null image cached, so an undecodable picture is
// not decoded again. A read no longer in the row index is only cached.
void HistoryModel::OnThumbnail(quint64 key, const QImage& image, bool done) {
    waiting_.remove(key);
    if (!done) {
        return;
    }
    thumbnails_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    const auto found = sequenceOfId_.constFind(static_cast<std::int64_t>(key / 2));
    if (found == sequenceOfId_.constEnd()) {
        return;
    }
    const int row = static_cast<int>(*found - firstSequence_);
    const int column = key % 2 == 0 ? Scene : PlatePicture;
    emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole});
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    const JournalRow* r = RowAt(index.row());
    if (r == nullptr || index.column() < 0 || index.column() >= ColumnCount) {
        return {};
    }
    // A read marked wrong is drawn in dark red in every text column.
    const bool wrong = IsWrongRead(*r);
    switch (role) {
    case Qt::DecorationRole:
        if (index.column() == Scene || index.column() == PlatePicture) {
            return Thumbnail(index.row(), index.column() == Scene);
        }
        return {};
    case Qt::SizeHintRole:
        if (index.column() == Scene) {
            return SceneThumbnail;
        }
        if (index.column() == PlatePicture) {
            return PlateThumbnail;
        }
        return {};
    case Qt::ForegroundRole:
        return wrong ? QVariant(QBrush(QColor(0xb0, 0, 0))) : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(r->timeMs).toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Lane:
        return Text(r->lane);
    case Plate:
        return Text(r->plate);
    case Color:
        return Text(r->plateColor);
    case Confidence:
        // A NaN confidence is shown as a dash; any other with four significant digits.
        return std::isnan(r->confidence) ? QStringLiteral("—")
                                         : QString::number(r->confidence, 'g', 4);
    case Retrigger:
        return r->retriggerMs ? QStringLiteral("%1 ms").arg(*r->retriggerMs) : QString();
    case Verdict:
        // Wrong outranks a recorded true plate; a read with a true plate and not marked wrong is
        // shown as right, and one with neither has no verdict.
        if (wrong) {
            return tr("错误");
        }
        return r->truePlate ? tr("正确") : QString();
    case Truth:
        return r->correctedPlate ? Text(*r->correctedPlate)
                                 : (r->truePlate ? Text(*r->truePlate) : QString());
    case Camera:
        return Text(r->camera);
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // Titles follow the order of the Column enum; a section outside them has no title.
    static const QStringList titles = {tr("场景"), tr("车牌图片"), tr("时间"),   tr("车道"),
                                       tr("车牌"), tr("颜色"),     tr("置信度"), tr("触发响应"),
                                       tr("判定"), tr("真实车牌"), tr("相机")};
    return section >= 0 && section < titles.size() ? titles[section] : QVariant();
}

} // namespace parklane::journal
