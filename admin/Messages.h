#pragma once

#include "Dialogs.h"

#include <QString>
#include <QWidget>
#include <initializer_list>

// What the administration window's areas share: the titles of their boxes, the message for a
// record another operator changed, and the two small steps every handler takes.
namespace Messages {

inline const QString ErrorTitle = QStringLiteral("错误");
inline const QString NoticeTitle = QStringLiteral("提示");
inline const QString FailureTitle = QStringLiteral("错误提示");
inline const QString AskTitle = QStringLiteral("询问");

// Shown when the statement that was to change the named job or staff member touched no row:
// another operator removed or changed it since the list was loaded.
inline const QString RecordGoneText = QStringLiteral("记录不存在或已被修改，请刷新后重试！");

} // namespace Messages

inline void showMessage(MessageIcon icon, const QString& title, const QString& text) {
    Dialogs::current().message(icon, title, text);
}

inline void setControlsEnabled(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}
