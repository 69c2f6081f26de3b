/*
 * Sends the launcher's lines either to the system log or to standard error, a choice fixed when
 * the object is built. The static probe can be asked first which destination to pass in; info and
 * warning then differ only in the priority they hand to write, which branches on the stored
 * destination. The system log connection belongs to the process and not to the object, so the
 * destructor closes it for the whole program.
 */
#include "StationLog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr const char* Identifier = "pemberlo-station";
constexpr const char* SystemLogSocket = "/dev/log";

} // namespace

StationLog::Destination StationLog::available() {
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return Destination::StandardError;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the limit of one byte less than the field keep the path
    // null-terminated.
    std::strncpy(address.sun_path, SystemLogSocket, sizeof address.sun_path - 1);
    // Connecting a datagram socket sends no message, so the probe leaves no line in the log.
    const bool accepted =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return accepted ? Destination::SystemLog : Destination::StandardError;
}

StationLog::StationLog(Destination destination) : destination_(destination) {
    if (destination_ == Destination::SystemLog)
        openlog(Identifier, LOG_PID, LOG_USER);
}

StationLog::~StationLog() {
    if (destination_ == Destination::SystemLog)
        closelog();
}

void StationLog::info(const std::string& line) {
    write(LOG_INFO, line);
}

void StationLog::warning(const std::string& line) {
    write(LOG_WARNING, line);
}

void StationLog::write(int priority, const std::string& line) {
    if (destination_ == Destination::SystemLog) {
        // The line is passed as an argument and not as the format, so a percent sign in it is
        // logged as it stands.
        syslog(priority, "%s", line.c_str());
        return;
    }
    // As the journal would show it: time, identifier and process, the line. One write per line,
    // so that lines of the launcher and of the kiosk never mix within a line.
    char time[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(time, sizeof time, "%F %T", &local);
    std::fprintf(stderr, "%s %s[%ld]: %s\n", time, Identifier, static_cast<long>(getpid()),
                 line.c_str());
    std::fflush(stderr);
}
