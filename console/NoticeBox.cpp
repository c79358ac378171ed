// A non-modal box that gathers the notices told while it is open.
#include "console/NoticeBox.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace parklane {

NoticeBox::NoticeBox(QWidget* window) : QObject(window), window_(window) {}

NoticeBox::~NoticeBox() {
    if (box_) {
        box_->disconnect(this);
    }
}

QMessageBox* NoticeBox::box() const {
    return box_ && box_->isVisible() ? box_.data() : nullptr;
}

void NoticeBox::Tell(const QString& text, int count) {
    if (count < 1) {
        return;
    }
    emit Told(text, count);
    if (box() == nullptr) {
        entries_.clear();
        unlisted_ = 0;
    }
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& entry) { return entry.text == text; });
    if (same != entries_.end()) {
        same->count += count;
    } else if (entries_.size() < ShownTexts) {
        entries_.push_back({text, count});
    } else {
        unlisted_ += count;
    }
    if (box() == nullptr) {
        // Shown, never exec()'d nor opened window-modal: the window takes clicks while it is up.
        auto* box = new QMessageBox(QMessageBox::NoIcon, window_->windowTitle(), Compose(),
                                    QMessageBox::Ok, window_);
        box->setObjectName(QStringLiteral("noticeBox"));
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Texts from a camera or a file system are shown as they are, never as markup.
        box->setTextFormat(Qt::PlainText);
        connect(box, &QMessageBox::finished, this, &NoticeBox::Closed);
        box_ = box;
        box->show();
    } else if (!refreshing_) {
        // A burst tells many notices at once: the box is laid out again once they are in.
        refreshing_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshing_ = false;
            if (box() != nullptr) {
                box_->setText(Compose());
            }
        });
    }
}

QString NoticeBox::Compose() const {
    QStringList lines;
    for (const Entry& entry : entries_) {
        // Both at once: a text of its own with a "%2" in it (a path, a reason) stays as it is.
        lines << (entry.count == 1
                      ? entry.text
                      : tr("%1 (共%2次)").arg(entry.text, QString::number(entry.count)));
    }
    if (unlisted_ > 0) {
        lines << tr("……另有%1条").arg(unlisted_);
    }
    return lines.join(QLatin1Char('\n'));
}

void NoticeBox::Closed() {
    entries_.clear();
    unlisted_ = 0;
    if (box_) {
        box_->deleteLater();
    }
    box_ = nullptr;
}

} // namespace parklane
