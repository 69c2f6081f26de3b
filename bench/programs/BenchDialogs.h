#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

// The dialogs of a benchmark: no box is ever shown (nothing waits for a person); each message is
// noted so that the benchmark can check that the run did what it measures, questions and file
// dialogs take their answers from queues. Installed while it lives.
class BenchDialogs : public Dialogs {
public:
    struct Box {
        MessageIcon icon;
        QString title;
        QString text;
    };

    BenchDialogs();
    ~BenchDialogs() override;
    BenchDialogs(const BenchDialogs&) = delete;
    BenchDialogs& operator=(const BenchDialogs&) = delete;

    void answerFile(const QString& path) { files_.enqueue(path); }
    void answerQuestion(bool yes) { answers_.enqueue(yes); }

    const QList<Box>& boxes() const { return boxes_; }
    // The text of the last message, or the empty text when none was shown.
    QString lastText() const { return boxes_.isEmpty() ? QString() : boxes_.last().text; }
    int endRequests() const { return endRequests_; }
    void clear();

    void message(MessageIcon icon, const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
    QString chooseFile(const QString& title, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& filter) override;
    void endProgram() override { ++endRequests_; }

private:
    QList<Box> boxes_;
    QQueue<QString> files_;
    QQueue<bool> answers_;
    int endRequests_ = 0;
};
