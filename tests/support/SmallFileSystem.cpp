/*
 * Runs the system's mount and umount commands to give a folder a tmpfs of limited size for the
 * object's lifetime. A failed mount is kept in mounted_ and not reported, so callers check
 * mounted() before fill() or makeReadOnly(), which act on whatever the folder holds.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>

SmallFileSystem::SmallFileSystem(const QString& folder, const QString& size) : folder_(folder) {
    QDir().mkpath(folder);
    // execute() waits for the command and gives a negative number when it cannot start, which
    // counts as not mounted.
    mounted_ =
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder}) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        QProcess::execute(QStringLiteral("umount"), {folder_});
}

void SmallFileSystem::fill() const {
    QFile filler(folder_ + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // Flushing after each block gets it past QFile's own buffer, so a full disk shows at once and
    // ends the loop.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

bool SmallFileSystem::makeReadOnly() const {
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder_}) == 0;
}
