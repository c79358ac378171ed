// The link status bar, the change of link and the remembered link choice.
#include "console/LinkControls.h"
#include "console/PlainToolTip.h"

#include "camera/links/CameraLinks.h"
#include "session/LaneSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace parklane {

namespace {

// The settings key under which the chosen link is stored as its formatted text.
const char* const LinkKey = "link/address";
// How often the status bar refreshes its byte counts and reconnect countdown.
constexpr int StatusRefreshMs = 500;

// Digits are grouped the English way whatever the system locale: 1234 becomes "1,234".
QString Count(quint64 bytes) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

// Only the state part of the status text; LinkStatusText adds the link's name and the byte counts.
QString StateText(const LinkStatus& s, const QDateTime& now) {
    switch (s.state) {
    case LinkState::Closed:
        return s.reason.isEmpty()
                   ? QCoreApplication::translate("parklane::LinkControls", "未连接")
                   : QCoreApplication::translate("parklane::LinkControls", "未连接：%1")
                         .arg(s.reason);
    case LinkState::Connecting:
        return ConnectingMessage();
    case LinkState::Open:
        return s.stalled ? QCoreApplication::translate("parklane::LinkControls",
                                                       "已连接 · 发送受阻（数据 2 秒未能发出）")
                         : QCoreApplication::translate("parklane::LinkControls", "已连接");
    case LinkState::Lost:
        return QCoreApplication::translate("parklane::LinkControls", "已断开 · %1").arg(s.reason);
    case LinkState::Reconnecting: {
        QString text;
        if (s.retryAt.isValid()) {
            // Rounded up to whole seconds and never below one: 1500 ms shows 2, 1 ms shows 1, and
            // a retry time already past (negative ms clamped to 0) still shows 1.
            const qint64 ms = std::max<qint64>(now.msecsTo(s.retryAt), 0);
            const qint64 seconds = std::max<qint64>((ms + 999) / 1000, 1);
            text = QCoreApplication::translate("parklane::LinkControls",
                                               "已断开，%1 秒后重连 (第 %2 次)")
                       .arg(seconds)
                       .arg(s.attempt);
        } else {
            // Without a retry time, the attempt number is shown with no countdown.
            text =
                QCoreApplication::translate("parklane::LinkControls", "已断开，正在重连 (第 %1 次)")
                    .arg(s.attempt);
        }
        return s.reason.isEmpty() ? text : text + QStringLiteral(" · ") + s.reason;
    }
    }
    return {};
}

} // namespace

QString LinkStatusText(const LinkStatus& s, const QDateTime& now) {
    QString text = s.link + QStringLiteral(" · ") + StateText(s, now);
    // Counts appear only while the link is open, and only when the status says it has them.
    if (s.counts && s.state == LinkState::Open) {
        text += QCoreApplication::translate("parklane::LinkControls", " · 收 %1 B / 发 %2 B")
                    .arg(Count(s.received), Count(s.sent));
    }
    return text;
}

std::optional<LinkAddress> LoadLinkChoice(QSettings& settings) {
    const QString text = settings.value(QString::fromLatin1(LinkKey)).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Parse errors are caught here, so a stored text that no longer parses reads as no choice.
    try {
        return ParseLinkAddress(text.toStdString());
    } catch (const LinkAddressError&) {
        return std::nullopt; // a stored choice that no longer reads is as good as none
    }
}

void SaveLinkChoice(QSettings& settings, const LinkAddress& address) {
    settings.setValue(QString::fromLatin1(LinkKey),
                      QString::fromStdString(FormatLinkAddress(address)));
    // Written out at once rather than whenever QSettings next syncs on its own.
    settings.sync();
}

QString NextLinkText(const LinkAddress& address, const QString& cameraIp, const QString& link) {
    if (address.kind != LinkAddress::Kind::Tcp || !address.host.empty() || cameraIp.isEmpty()) {
        return link;
    }
    return QStringLiteral("TCP %1:%2").arg(cameraIp).arg(address.port);
}

void ChangeLink(QMainWindow& window, LaneSession& session, const LinkAddress& chosen) {
    if (chosen == session.address()) {
        return; // the link it has: the connection stays as it is
    }
    // Not connected: the link changes at once, since there is no connection to close.
    if (!session.connected()) {
        session.ChangeLink(chosen);
        return;
    }
    // Asked in a box that does not wait: the window goes on meanwhile, and its answer decides.
    auto* ask = new QMessageBox(
        QMessageBox::Question, QCoreApplication::translate("parklane::LinkControls", "连接方式"),
        QCoreApplication::translate("parklane::LinkControls",
                                    "更换连接方式将断开当前连接。断开并改用“%1”吗？")
            .arg(LinkTitle(chosen)),
        QMessageBox::NoButton, &window);
    ask->setObjectName(QStringLiteral("msgLinkChange"));
    ask->setTextFormat(Qt::PlainText);
    // The box deletes itself once closed, whichever way it ends.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* change =
        ask->addButton(QCoreApplication::translate("parklane::LinkControls", "断开并更换"),
                       QMessageBox::AcceptRole);
    change->setObjectName(QStringLiteral("btnLinkChangeYes"));
    QPushButton* keep = ask->addButton(
        QCoreApplication::translate("parklane::LinkControls", "取消"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("btnLinkChangeNo"));
    // Cancel is the default button, so pressing Enter keeps the connection.
    ask->setDefaultButton(keep);
    // The session is the context, so an answer that arrives after the session is gone calls
    // nothing. Only the change button changes the link; closing the box any other way leaves it as
    // it is.
    QObject::connect(ask, &QMessageBox::buttonClicked, &session,
                     [change, &session, chosen](QAbstractButton* clicked) {
                         if (clicked == change) {
                             session.ChangeLink(chosen);
                         }
                     });
    // open() shows the box window-modal and returns at once; the decision arrives later through
    // buttonClicked.
    ask->open();
}

void InstallLinkControls(QMainWindow& window, LaneSession& session, QSettings* settings) {
    QStatusBar* bar = window.statusBar();
    bar->setObjectName(QStringLiteral("sbLink"));
    bar->setSizeGripEnabled(false);
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("lblLinkStatus"));
    status->setTextFormat(Qt::PlainText);
    bar->addWidget(status, 1);
    auto* choose =
        new QAction(QCoreApplication::translate("parklane::LinkControls", "连接方式"), &window);
    choose->setObjectName(QStringLiteral("actLinkChoice"));
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btnLinkChoice"));
    button->setDefaultAction(choose);
    bar->addPermanentWidget(button);
    // The bar takes its height below the form, never from it.
    window.resize(window.width(), window.height() + bar->sizeHint().height());

    // Shared by the state signal and the timer. While not connected, the link part names where
    // connecting will go. The label is set only when its text differs, so most 500 ms ticks leave
    // it and its tooltip alone.
    const auto refresh = [status, &session] {
        LinkStatus now = session.linkStatus();
        if (!session.connected()) {
            now.link = NextLinkText(session.address(), session.typedIp(), now.link);
        }
        const QString text = LinkStatusText(now, QDateTime::currentDateTimeUtc());
        if (status->text() != text) {
            status->setText(text);
            // The whole text, when the bar is too narrow for it.
            status->setToolTip(PlainToolTip(text));
        }
    };
    // Filled in once at install, before any signal or tick arrives.
    refresh();
    QObject::connect(&session, &LaneSession::StateChanged, status, refresh);
    // Parented to the label, so it stops with it; its ticks keep the reconnect countdown and byte
    // counts current between state changes.
    auto* ticker = new QTimer(status);
    QObject::connect(ticker, &QTimer::timeout, status, refresh);
    ticker->start(StatusRefreshMs);
    if (settings != nullptr) {
        // The slot keeps settings as a raw pointer, so the settings object has to outlive the
        // status label.
        QObject::connect(
            &session, &LaneSession::LinkChanged, status,
            [settings](const LinkAddress& address) { SaveLinkChoice(*settings, address); });
    }

    // Each trigger makes a new dialog for the lane's current link and typed IP; the dialog deletes
    // itself when closed.
    QObject::connect(choose, &QAction::triggered, &window, [&window, &session] {
        auto* dialog = new LinkDialog(session.address(), session.typedIp(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The search is offered only when the window has a field of that name. A chosen camera's
        // IP fills that field, and its video address goes to UseVideoTemplate for the session's
        // line.
        if (auto* cameraIp = window.findChild<QLineEdit*>(QStringLiteral("edtCameraIP"))) {
            dialog->OfferCameraSearch(
                [cameraIp, &session](const QString& ip, const QString& video) {
                    cameraIp->setText(ip);
                    UseVideoTemplate(session.line(), video);
                },
                SystemCredentialStore);
        }
        // Only an accepted dialog reaches ChangeLink, with the address it holds then; a cancelled
        // dialog changes nothing.
        QObject::connect(dialog, &QDialog::accepted, &window, [dialog, &window, &session] {
            ChangeLink(window, session, dialog->address());
        });
        dialog->open();
    });
}

} // namespace parklane
