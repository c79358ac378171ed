// A read's two pictures at full size, in a dialog that scrolls.
#pragma once

#include "journal/JournalQuery.h"

#include <QDialog>

namespace parklane::journal {

class PictureDialog : public QDialog {
    Q_OBJECT
public:
    PictureDialog(JournalReader& reader, const JournalRow& row, QWidget* parent = nullptr);
};

} // namespace parklane::journal
