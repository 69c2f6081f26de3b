#pragma once

#include <string>

// The launcher's log: one line per start and end of the kiosk. On a station the lines go to the
// system log (the journal) under the identifier "pemberlo-station", so that `journalctl -t
// pemberlo-station` shows a station's day; where there is no system log, to standard error.
class StationLog {
public:
    enum class Destination { SystemLog, StandardError };

    // The system log when its socket takes messages, standard error otherwise.
    static Destination available();

    explicit StationLog(Destination destination);
    ~StationLog();
    StationLog(const StationLog&) = delete;
    StationLog& operator=(const StationLog&) = delete;

    void info(const std::string& line);
    void warning(const std::string& line);

private:
    void write(int priority, const std::string& line);

    Destination destination_;
};
