#pragma once

#include "Skins.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <QtGlobal>

// Finding a window's controls by their designer names, as a user sees them.

// The child control `name` of `window`; a missing control ends the test program, since every
// check after it would be meaningless.
template <typename Control> Control* control(QWidget& window, const QString& name) {
    auto* found = window.findChild<Control*>(name);
    if (!found)
        qFatal("The window has no %s", qPrintable(name));
    return found;
}

template <typename Control> Control* control(QWidget& window, const char* name) {
    return control<Control>(window, QString::fromLatin1(name));
}

// Clicks the button `name` of `window` as a user does: only an enabled button does anything.
inline void click(QWidget& window, const char* name) {
    control<QPushButton>(window, name)->click();
}

class QTreeWidget;
class QTreeWidgetItem;
// A mouse click on `item` of a report list, and one on the list's empty area below its rows.
void clickListRow(QTreeWidget* list, QTreeWidgetItem* item);
void clickEmptyArea(QTreeWidget* list);

// Writes a picture of `window` as it is shown to `<name>.png` in the folder RATING_SCREENSHOTS
// names, when it names one: for anyone who wants to look; nothing is written otherwise.
void saveScreenshotIfAsked(QWidget& window, const QString& name);

// The enabled states of `names` in `window`, one character each: '1' enabled, '0' disabled.
template <typename Names> QString enabledStates(QWidget& window, const Names& names) {
    QString states;
    for (const char* name : names)
        states += control<QWidget>(window, name)->isEnabled() ? u'1' : u'0';
    return states;
}

template <typename Names> void setEnabledStates(QWidget& window, const Names& names, bool enabled) {
    for (const char* name : names)
        control<QWidget>(window, name)->setEnabled(enabled);
}

// What an event leaves, from a row of an event table: '.' keeps the state from before (`before`),
// '1' and '0' set it.
inline QString expectedStates(const QString& table, bool before) {
    QString states = table;
    states.replace(u'.', before ? u'1' : u'0');
    return states;
}

// The look in force, as far as a skin decides it: style, style sheet and the main colours of the
// application's palette.
struct Look {
    QString style;
    QString styleSheet;
    QRgb window = 0;
    QRgb button = 0;
    friend bool operator==(const Look&, const Look&) = default;
};

inline Look currentLook() {
    const QPalette palette = QApplication::palette();
    return {QApplication::style()->name(), qApp->styleSheet(),
            palette.color(QPalette::Window).rgba(), palette.color(QPalette::Button).rgba()};
}

// True when the look in force is that of `skin`: applying it again changes nothing.
inline bool lookIs(const QString& skin) {
    const Look now = currentLook();
    applySkin(skin);
    return currentLook() == now;
}
