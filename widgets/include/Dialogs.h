#pragma once

#include <QString>

class QWidget;

enum class MessageIcon { Error, Warning, Information, Question };

// Every message box, question and file dialog of the programs goes through here, so that tests
// can script the answers and see every box that was shown. Ending the program as well.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal box with an OK button.
    virtual void message(MessageIcon icon, const QString& title, const QString& text) = 0;
    // A modal question with the question icon and Yes and No; true on Yes.
    virtual bool ask(const QString& title, const QString& text) = 0;
    // The open-file dialog; the empty text when cancelled. `filter` in Qt's form,
    // for example "Jpg图片(*.jpg;*.jpeg) (*.jpg *.jpeg)".
    virtual QString chooseFile(const QString& title, const QString& filter) = 0;
    // The save-file dialog, which asks before replacing a file; the empty text when cancelled.
    virtual QString chooseSaveFile(const QString& title, const QString& filter) = 0;
    // Asks the program to end once the running handler returns.
    virtual void endProgram() = 0;

    // The one in force; the real one unless a test installed another.
    static Dialogs& current();
    // Installs `dialogs` (not owned); nullptr goes back to the real one.
    static void install(Dialogs* dialogs);
    // The window that owns the real boxes.
    static void setOwner(QWidget* owner);
};

// The framework's default error box: error icon, the program's title (the application name),
// the error's text with a full stop added where it ends in none ("." or "。").
void showDefaultError(const QString& text);
