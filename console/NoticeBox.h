// The window's notice box: failures that come in bursts (plate pictures that cannot be written or
// shown, plates skipped) told in one box that does not hold the window up.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QMessageBox;
class QWidget;

namespace parklane {

// One non-modal box: the first notice opens it, and every notice while it is open joins it, an
// identical text as a count beside the first. Telling never waits for the operator and never runs
// an event loop of its own, so it is safe from inside any handler; a thousand failures are one box.
class NoticeBox : public QObject {
    Q_OBJECT
public:
    // The distinct texts a box lists; further ones are counted in its last line.
    static constexpr int ShownTexts = 10;

    explicit NoticeBox(QWidget* window);
    ~NoticeBox() override;
    NoticeBox(const NoticeBox&) = delete;
    NoticeBox& operator=(const NoticeBox&) = delete;

    // Tells the text, or count times the same text at once.
    void Tell(const QString& text, int count = 1);

    // The box while it is open; null when none is.
    QMessageBox* box() const;

signals:
    // Every notice as it is told, also those that join an open box.
    void Told(const QString& text, int count);

private:
    struct Entry {
        QString text;
        int count = 0;
    };
    QString Compose() const;
    void Closed();

    QWidget* window_;
    QPointer<QMessageBox> box_;
    std::vector<Entry> entries_; // the open box's distinct texts, at most ShownTexts
    int unlisted_ = 0;           // notices with further texts, beyond the listed ones
    bool refreshing_ = false;    // the open box's text is to be composed anew
};

} // namespace parklane
