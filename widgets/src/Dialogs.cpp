#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Quits once an event loop runs. Posted before QApplication::exec() (or picked up by a
// processEvents() before it), it waits for the loop, since quit() outside exec() does nothing.
void quitWhenLoopRuns() {
    if (QThread::currentThread()->loopLevel() == 0) {
        QMetaObject::invokeMethod(qApp, &quitWhenLoopRuns, Qt::QueuedConnection);
        return;
    }
    QCoreApplication::quit();
}

// The boxes and dialogs a person sees: modal, owned by the main window.
class RealDialogs : public Dialogs {
public:
    void message(MessageIcon icon, const QString& title, const QString& text) override {
        QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, owner);
        box.exec();
    }

    bool ask(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                        owner);
        // Every question asks before something is removed: Enter or Escape keeps the data.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    QString chooseFile(const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    }

    QString chooseSaveFile(const QString& title, const QString& filter) override {
        return QFileDialog::getSaveFileName(owner, title, QString(), filter);
    }

    void endProgram() override {
        // Queued, so that the running handler returns first.
        QMetaObject::invokeMethod(qApp, &quitWhenLoopRuns, Qt::QueuedConnection);
    }

    QPointer<QWidget> owner;
};

RealDialogs& realDialogs() {
    static RealDialogs dialogs;
    return dialogs;
}

Dialogs* installed = nullptr;

} // namespace

Dialogs& Dialogs::current() {
    return installed ? *installed : realDialogs();
}

void Dialogs::install(Dialogs* dialogs) {
    installed = dialogs;
}

void Dialogs::setOwner(QWidget* owner) {
    realDialogs().owner = owner;
}

void showDefaultError(const QString& text) {
    // A Chinese text ends in its own full stop.
    const bool ended = text.isEmpty() || text.endsWith(u'.') || text.endsWith(u'。');
    const QString shown = ended ? text : text + u'.';
    Dialogs::current().message(MessageIcon::Error, QCoreApplication::applicationName(), shown);
}
