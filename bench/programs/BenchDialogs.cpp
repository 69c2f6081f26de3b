/*
 * Stands in for the program's dialogs from construction to destruction: boxes are noted in order,
 * and a question or file dialog with no answer queued ends the benchmark through Bench::fail.
 */
#include "BenchDialogs.h"

#include "BenchRun.h"

BenchDialogs::BenchDialogs() {
    Dialogs::install(this);
}

BenchDialogs::~BenchDialogs() {
    Dialogs::install(nullptr);
}

// Forgets only what was noted; answers and files still queued stay for the next dialogs.
void BenchDialogs::clear() {
    boxes_.clear();
    endRequests_ = 0;
}

void BenchDialogs::message(MessageIcon icon, const QString& title, const QString& text) {
    boxes_.append({icon, title, text});
}

bool BenchDialogs::ask(const QString& title, const QString& text) {
    if (answers_.isEmpty())
        Bench::fail(QStringLiteral("unexpected question \"%1\": %2").arg(title, text));
    boxes_.append({MessageIcon::Question, title, text});
    return answers_.dequeue();
}

QString BenchDialogs::chooseFile(const QString& title, const QString& /*filter*/) {
    if (files_.isEmpty())
        Bench::fail(QStringLiteral("unexpected file dialog \"%1\"").arg(title));
    return files_.dequeue();
}

QString BenchDialogs::chooseSaveFile(const QString& title, const QString& filter) {
    return chooseFile(title, filter);
}
