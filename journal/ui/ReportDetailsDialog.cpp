// The lane and installer asked for before a report, remembered in the console's settings.
#include "journal/ui/ReportDetailsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace parklane::journal {

namespace {

// Both fields start from these keys, and an absent key reads as an empty field.
const QString LaneKey = QStringLiteral("report/lane");
const QString InstallerKey = QStringLiteral("report/installer");

} // namespace

// Every member is made with the dialog as parent, so Qt deletes them with it; the settings are the
// user-scope INI file named "parklane" for both organisation and application.
ReportDetailsDialog::ReportDetailsDialog(QWidget* parent)
    : QDialog(parent),
      // The console's own settings file, where the chosen link is remembered too.
      settings_(new QSettings(QSettings::IniFormat, QSettings::UserScope,
                              QStringLiteral("parklane"), QStringLiteral("parklane"), this)),
      lane_(new QLineEdit(this)), installer_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("reportDetails"));
    setWindowTitle(tr("生成报告"));
    lane_->setObjectName(QStringLiteral("reportLane"));
    installer_->setObjectName(QStringLiteral("reportInstaller"));
    lane_->setText(settings_->value(LaneKey).toString());
    installer_->setText(settings_->value(InstallerKey).toString());
    lane_->setPlaceholderText(tr("不填则用车牌记录里的车道名"));
    installer_->setPlaceholderText(tr("姓名或单位"));
    lane_->setToolTip(tr("写在报告首页的车道名称，例如“东门入口”"));
    installer_->setToolTip(tr("写在报告首页的安装调试人员"));
    lane_->setMinimumWidth(260);

    auto* form = new QFormLayout;
    form->addRow(tr("车道名称"), lane_);
    form->addRow(tr("安装人员"), installer_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("下一步"));
    buttons->button(QDialogButtonBox::Ok)->setToolTip(tr("记住这两项，再选择报告保存的位置"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setToolTip(tr("不生成报告 (Esc)"));
    // Storing before accept() puts the values on disk before the dialog's exec() returns; Cancel
    // and Esc store nothing and keep the last values.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Remember();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("报告首页写明车道和安装人员，下次生成报告时沿用。"), this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Trimmed, so a lane of only spaces comes back empty and the report keeps the journal's own lane
// name.
ReportDetails ReportDetailsDialog::details() const {
    return {lane_->text().trimmed(), installer_->text().trimmed()};
}

// Stores what details() returns, already trimmed, and syncs at once so the file holds it even if
// the console ends before Qt would write it by itself.
void ReportDetailsDialog::Remember() {
    const ReportDetails given = details();
    settings_->setValue(LaneKey, given.lane);
    settings_->setValue(InstallerKey, given.installer);
    settings_->sync();
}

} // namespace parklane::journal
