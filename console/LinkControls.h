// The link in the window: the "连接方式" entry, the status bar that shows the link and its state,
// and the link choice remembered between runs. The dialog itself is in LinkDialog.h.
#pragma once

#include "camera/CameraTypes.h"
#include "camera/links/LinkAddress.h"
#include "console/LinkDialog.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QMainWindow;
class QSettings;

namespace parklane {

class LaneSession;

// The status bar's text for a link: "虚拟摄像机 · 已连接",
// "TCP 192.168.1.100:4001 · 已连接 · 收 1,234 B / 发 56 B",
// "串口 /dev/ttyUSB0 9600 8N1 · 已断开，2 秒后重连 (第 3 次) · 对方已关闭连接".
QString LinkStatusText(const LinkStatus& status, const QDateTime& now);

// The remembered link choice, or none when nothing (or nothing readable) is stored.
std::optional<LinkAddress> LoadLinkChoice(QSettings& settings);
void SaveLinkChoice(QSettings& settings, const LinkAddress& address);

// The link part of the status bar while the window is not connected: where "连接" will go. A TCP
// link to the typed IP names that IP and the port; every other link is named as it names itself.
QString NextLinkText(const LinkAddress& address, const QString& cameraIp, const QString& link);

// Puts a link chosen in the dialog in place of the lane's. Choosing never connects: while the lane
// is connected, a box that does not wait asks first, and the connection is closed before the link
// changes; "连接" then connects on the new link. The link the lane has already changes nothing.
void ChangeLink(QMainWindow& window, LaneSession& session, const LinkAddress& chosen);

// Puts the "连接方式" entry and the link status into the window's status bar, below the form, so
// that no control of the form moves or is covered; the window grows by the bar's height. A link
// chosen in the dialog goes through ChangeLink; each link the lane changes to is stored in
// settings when given.
void InstallLinkControls(QMainWindow& window, LaneSession& session, QSettings* settings);

} // namespace parklane
