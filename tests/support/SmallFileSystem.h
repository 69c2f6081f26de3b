#pragma once

#include <QString>

// A small file system of its own (tmpfs) mounted on a folder for one test, to see what the
// programs do on a full disk or a read-only one; unmounted again when it goes. Mounting needs
// root: MOUNT_SMALL_FILE_SYSTEM skips the test where it cannot mount, except under CI=true,
// where it fails it.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, const QString& size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const QString& folder() const { return folder_; }
    // Fills every byte that is left with a file of its own.
    void fill() const;
    bool makeReadOnly() const;

private:
    QString folder_;
    bool mounted_ = false;
};

#define MOUNT_SMALL_FILE_SYSTEM(var, folder, size)                                                 \
    SmallFileSystem var(folder, size);                                                             \
    do {                                                                                           \
        if (!var.mounted()) {                                                                      \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                               \
                QFAIL("cannot mount a small file system for this test");                           \
            QSKIP("mounting a small file system needs root");                                      \
        }                                                                                          \
    } while (false)
