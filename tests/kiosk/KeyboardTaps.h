#pragma once

#include "HelperChecks.h"
#include "TouchKeyboard.h"

#include <QWidget>
#include <QWindow>
#include <QtTest>

// Presses on the kiosk's on-screen keyboard as the mouse makes them: a click at a place of the
// keyboard, delivered to its window, which hands it to whatever is shown there.
namespace KeyboardTaps {

// Where `inKeyboard` lies in the keyboard's window.
inline QPoint inWindow(const Pemberlo::TouchKeyboard* keyboard, const QPoint& inKeyboard) {
    return keyboard->mapTo(keyboard->window(), inKeyboard);
}

inline void tapAt(Pemberlo::TouchKeyboard* keyboard, const QPoint& inKeyboard) {
    QWindow* window = keyboard->window()->windowHandle();
    HELPER_VERIFY2(window, "the keyboard's window is not shown");
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(keyboard, inKeyboard));
}

// The key of `text`: a letter, digit or mark, or a key's caption.
inline void tapKey(Pemberlo::TouchKeyboard* keyboard, const QString& text) {
    const QRect place = keyboard->keyPlace(text);
    HELPER_VERIFY2(!place.isNull(), qPrintable(QStringLiteral("no key %1").arg(text)));
    tapAt(keyboard, place.center());
}

// Each letter of `letters` in turn.
inline void tapLetters(Pemberlo::TouchKeyboard* keyboard, const QString& letters) {
    for (const QChar letter : letters)
        tapKey(keyboard, QString(letter));
}

// Candidate `n` of the bar's page.
inline void tapCandidate(Pemberlo::TouchKeyboard* keyboard, int n) {
    const QRect place = keyboard->candidatePlace(n);
    HELPER_VERIFY2(!place.isNull(), qPrintable(QStringLiteral("no candidate %1 shown").arg(n)));
    tapAt(keyboard, place.center());
}

} // namespace KeyboardTaps
