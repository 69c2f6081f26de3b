/*
 * Takes the place of the program's dialogs while an object lives. A box or file request is
 * recorded first and answered second, so even an unexpected one can be looked up afterwards.
 * Answers leave in the order they were queued, but questions and file dialogs have separate
 * queues, so the order between the two kinds does not matter.
 */
#include "ScriptedDialogs.h"

#include <QtTest/QTest>

// The caller owns the text and frees it with delete[], as QtTest does with the results of
// toString.
char* toString(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return qstrdup("Error");
    case MessageIcon::Warning:
        return qstrdup("Warning");
    case MessageIcon::Information:
        return qstrdup("Information");
    case MessageIcon::Question:
        return qstrdup("Question");
    }
    return qstrdup("?");
}

char* toString(const ShownBox& box) {
    char* icon = toString(box.icon);
    // Filling the three places in one arg() call keeps a "%2" inside a title from being taken for
    // a place marker.
    const QString text =
        QStringLiteral("{%1, \"%2\", \"%3\"}").arg(QString::fromLatin1(icon), box.title, box.text);
    delete[] icon;
    return qstrdup(text.toUtf8().constData());
}

char* toString(const FileRequest& request) {
    const QString text = QStringLiteral("{\"%1\", \"%2\"}").arg(request.title, request.filter);
    return qstrdup(text.toUtf8().constData());
}

namespace {

// A box nobody expected fails the running test; in a program that runs no test (a benchmark),
// it ends the program, since what it measures would no longer be what it means to.
void unexpected(const QByteArray& what, const char* file, int line) {
    // qFail records the failure and returns, so callers still need a value to hand back; qFatal
    // does not return.
    if (QTest::currentTestFunction())
        QTest::qFail(what.constData(), file, line);
    else
        qFatal("%s", what.constData());
}

} // namespace

ScriptedDialogs::ScriptedDialogs() {
    // Remember a scripted one installed before, not the real one (nullptr brings that back).
    Dialogs* before = &Dialogs::current();
    Dialogs::install(nullptr);
    // The real dialogs are in force at this point, so an equal address means that the earlier ones
    // were real too, and null stands for them.
    previous_ = before == &Dialogs::current() ? nullptr : before;
    Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    // Dialogs installed by someone else in the meantime stay in force. Nested objects have to go
    // in reverse order of their making, since previous_ is a plain pointer to the outer one.
    if (&Dialogs::current() == this)
        Dialogs::install(previous_);
}

void ScriptedDialogs::expectQuestion(bool answer) {
    questionAnswers_.enqueue(answer);
}

void ScriptedDialogs::expectFile(const QString& path) {
    fileAnswers_.enqueue(path);
}

ShownBox ScriptedDialogs::lastBox() const {
    // last() must not be called on an empty list.
    if (boxes_.isEmpty()) {
        unexpected("No box was shown", __FILE__, __LINE__);
        return {};
    }
    return boxes_.last();
}

void ScriptedDialogs::clear() {
    boxes_.clear();
    fileRequests_.clear();
    endProgramCalls_ = 0;
}

void ScriptedDialogs::message(MessageIcon icon, const QString& title, const QString& text) {
    boxes_.append({icon, title, text});
}

bool ScriptedDialogs::ask(const QString& title, const QString& text) {
    boxes_.append({MessageIcon::Question, title, text});
    if (questionAnswers_.isEmpty()) {
        unexpected("Unexpected question: " + text.toUtf8(), __FILE__, __LINE__);
        return false;
    }
    return questionAnswers_.dequeue();
}

QString ScriptedDialogs::chooseFile(const QString& title, const QString& filter) {
    fileRequests_.append({title, filter});
    if (fileAnswers_.isEmpty()) {
        unexpected("Unexpected file dialog: " + title.toUtf8(), __FILE__, __LINE__);
        return {};
    }
    return fileAnswers_.dequeue();
}

QString ScriptedDialogs::chooseSaveFile(const QString& title, const QString& filter) {
    return chooseFile(title, filter);
}

void ScriptedDialogs::endProgram() {
    // Counts the request and nothing more, so the running test goes on.
    ++endProgramCalls_;
}
