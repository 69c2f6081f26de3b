#include "Station.h"
#include "StationLog.h"
#include "StationOptions.h"

#include <filesystem>
#include <iostream>

// pemberlo-station, the rating station's launcher: the kiosk ends after each rating, and this
// starts it again for the next customer. `pemberlo-station --help` tells the whole behaviour.
namespace {

// The kiosk in the launcher's own folder (the real one, not that of a link on PATH), as Zandrel
// finds Report: installed, both sit in the programs' private folder; built, both in build/bin.
// Without /proc, the kiosk's link on PATH.
std::string kioskBesideUs() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("pemberlo") : (self.parent_path() / "Pemberlo").string();
}

} // namespace

int main(int argc, char* argv[]) {
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (parsed.help) {
        std::cout << UsageText;
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "pemberlo-station: " << parsed.error
                  << "\nTry 'pemberlo-station --help' for more information.\n";
        return 2;
    }

    const StationOptions& options = parsed.options;
    StationLog log(options.toStandardError ? StationLog::Destination::StandardError
                                           : StationLog::available());
    std::vector<std::string> command = options.command;
    // The kiosk as a station: its form fills the screen.
    if (command.empty()) {
        command = {kioskBesideUs(), "--station"};
        if (options.keyboard)
            command.emplace_back("--keyboard");
    }
    Station station(std::move(command), options.timings, log);
    return station.run();
}
