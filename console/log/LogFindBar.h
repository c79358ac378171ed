// The find bar under the message log.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace parklane {

class LogInstrument;

// The find bar under the log: the text, previous, next, the count, and a close button.
class LogFindBar : public QWidget {
    Q_OBJECT
public:
    explicit LogFindBar(LogInstrument* instrument, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QLabel* status() const { return status_; }
    void Open();

private:
    void Search();
    LogInstrument* instrument_;
    QLineEdit* edit_;
    QLabel* status_;
};

} // namespace parklane
