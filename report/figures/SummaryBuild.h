#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class DatabaseError;

// Builds the summary of the ratings (RatingSummary.h) in the background, in short steps beside the
// kiosks, for a database that has none (an earlier version's), whose summary was damaged (it is
// taken out and built again) or whose build an earlier run left half done. Each step holds the
// ratings for about a tenth of a second and is followed by a pause, so that no rating waits for it
// longer than a moment. The statistics group the ratings themselves meanwhile: the same figures,
// only slower. Closing the program stops the build; the next start goes on where it stopped.
class SummaryBuild : public QObject {
    Q_OBJECT

public:
    explicit SummaryBuild(QString dbConnStr, QObject* parent = nullptr);
    // Stops the build after its current step and waits for it.
    ~SummaryBuild() override;

    // Looks at the summary and builds what is missing, in a thread of its own.
    void start();

    // The reason a build cannot be made or cannot go on, in words for the status line.
    static QString inWords(const DatabaseError& error);

signals:
    // The summary is being built (again when `rebuilding`); `done` from 0 to 1.
    void progressed(double done, bool rebuilding);
    // The summary is complete: the statistics read it from now on.
    void completed();
    // It cannot be built, for `reason`; tried again at the next start.
    void failed(const QString& reason);

private:
    void run();

    QString dbConnStr_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stopping_{false};
};
