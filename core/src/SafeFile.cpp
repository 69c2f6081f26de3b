#include "SafeFile.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(int error) {
    throw FileWriteError(QString::fromLocal8Bit(std::strerror(error)));
}

// Closes and removes the temporary file unless the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray pattern) : path_(std::move(pattern)) {
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail(errno);
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }

    void writeAll(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                fail(written < 0 ? errno : ENOSPC);
            data += written;
            left -= written;
        }
    }

    void syncAndClose() {
        if (::fsync(fd_) != 0)
            fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno);
    }

    void renameTo(const QByteArray& target) {
        if (::rename(path_.constData(), target.constData()) != 0)
            fail(errno);
        renamed_ = true;
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool renamed_ = false;
};

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The rename is only lasting once the folder that holds the name is synced as well.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The new file takes the old one's owner and group: a write by root would otherwise leave the
// operator a file only root can read, and a write by one member of a group would leave the other
// members a file they can no longer read. Only root may give a file away; any writer may give its
// file to a group it belongs to, so where the owner cannot be kept the group still is. Where
// neither can, the file is the writer's, with the old mode.
void keepOwnerAndGroup(int fd, const struct stat& old) {
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid())
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    if (::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Kept as the writer's.
    }
}

} // namespace

void replaceFileContents(const QString& path, const QByteArray& bytes, mode_t newFileMode) {
    const QFileInfo info(path);
    const QFileInfo target(info.exists() ? info.canonicalFilePath() : info.absoluteFilePath());
    const QByteArray targetPath = QFile::encodeName(target.filePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());

    struct stat old {};
    const bool exists = ::stat(targetPath.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        fail(EISDIR);

    TemporaryFile file(folder + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX");
    if (exists) {
        keepOwnerAndGroup(file.fd(), old);
        if (::fchmod(file.fd(), old.st_mode & 07777) != 0)
            fail(errno);
    } else if (::fchmod(file.fd(), newFileMode & ~currentUmask()) != 0) {
        fail(errno);
    }
    file.writeAll(bytes);
    file.syncAndClose();
    file.renameTo(targetPath);
    syncFolder(folder);
}
