#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

// A box the program showed: a message or a question (icon Question).
struct ShownBox {
    MessageIcon icon = MessageIcon::Information;
    QString title;
    QString text;

    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// A file dialog the program opened.
struct FileRequest {
    QString title;
    QString filter;

    friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

// Readable values in QCOMPARE failures.
char* toString(MessageIcon icon);
char* toString(const ShownBox& box);
char* toString(const FileRequest& request);

// The dialogs of a test or a benchmark: installed while it lives (the one in force before comes
// back when it goes), it records every box in order and answers questions and file dialogs from
// queues; no box is ever shown. A question or file dialog with no queued answer fails the running
// test and answers No or cancels (outside a test it ends the program).
//
//   ScriptedDialogs dialogs;
//   dialogs.expectQuestion(true);          // the next question is answered Yes
//   form.Button17Click();
//   QCOMPARE(dialogs.lastBox(), (ShownBox{MessageIcon::Information, "提示", "..."}));
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queues the answer to the next question: true is Yes.
    void expectQuestion(bool answer);
    // Queues the answer to the next file dialog: a path, or the empty text for Cancel.
    void expectFile(const QString& path);

    // Every box so far, messages and questions, in the order shown.
    const QList<ShownBox>& boxes() const { return boxes_; }
    // The last box shown; fails the test and gives an empty box when there was none.
    ShownBox lastBox() const;
    // Every file dialog so far, in order.
    const QList<FileRequest>& fileRequests() const { return fileRequests_; }
    // How often the program asked to end.
    int endProgramCalls() const { return endProgramCalls_; }
    // Queued answers that no question or file dialog has taken yet.
    int unusedAnswers() const { return int(questionAnswers_.size() + fileAnswers_.size()); }
    // Forgets the boxes, file dialogs and end requests seen so far (queued answers stay).
    void clear();

    void message(MessageIcon icon, const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
    QString chooseFile(const QString& title, const QString& filter) override;
    // Recorded and answered like chooseFile, from the same queue.
    QString chooseSaveFile(const QString& title, const QString& filter) override;
    void endProgram() override;

private:
    Dialogs* previous_ = nullptr;
    QList<ShownBox> boxes_;
    QList<FileRequest> fileRequests_;
    QQueue<bool> questionAnswers_;
    QQueue<QString> fileAnswers_;
    int endProgramCalls_ = 0;
};
