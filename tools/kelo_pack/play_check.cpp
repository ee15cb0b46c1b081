// kelo-pack verify --play: every game of a pack played for a while in the player itself, in its
// hidden check mode, and judged.
#include <sstream>

#include "bound/payload.h"
#include "common/error.h"
#include "common/platform.h"
#include "tools/kelo_pack/commands.h"

namespace kelo::packtool {
namespace {

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) {
        fields.push_back(field);
    }
    return fields;
}

bool HasDisplay() {
    const auto nonEmpty = [](const char* name) {
        const auto value = platform::EnvironmentVariable(name);
        return value && !value->empty();
    };
    return nonEmpty("DISPLAY") || nonEmpty("WAYLAND_DISPLAY");
}

}  // namespace

TPlayReport PlayGames(const std::string& path, const TPlayOptions& options) {
    const TOpenedPack pack = OpenPack(path);
    const std::string player = pack.bound ? path : FindPlayerBeside(platform::ExecutablePath());
    std::vector<std::string> arguments;
    if (!HasDisplay()) {
        // The runtime draws in a window: without a desktop, a virtual screen of its own.
        const auto virtualScreen = platform::FindProgramInPath("xvfb-run");
        if (!virtualScreen) {
            throw Error(
                "verify --play plays each game in the player, which needs a graphical display: "
                "run it in a desktop session, or install xvfb (its xvfb-run makes a virtual "
                "display for the check)");
        }
        arguments = {*virtualScreen, "-a", "-s", "-screen 0 1280x1024x24"};
    }
    for (const std::string& argument :
         {player, std::string("--check-games"), path, std::to_string(pack.where.offset),
          std::to_string(options.seconds)}) {
        arguments.push_back(argument);
    }
    if (!options.shotsFolder.empty()) {
        platform::MakeFolders(options.shotsFolder);
        arguments.push_back(options.shotsFolder);
    }
    const platform::TProgramRun run = platform::RunProgram(arguments);

    TPlayReport report;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() >= 2 && fields[0] == "start") {
            report.lines.push_back("the player cannot start the pack: " + fields[1]);
            report.failed = true;
        } else if (fields.size() >= 3 && fields[0] == "game") {
            const std::string& verdict = fields[1];
            const std::string detail = fields.size() > 3 ? fields[3] : "";
            std::string text = "game \"" + fields[2] + "\": ";
            if (verdict == "plays") {
                text += "plays";
            } else if (verdict == "blank") {
                text += "draws nothing";
            } else if (verdict == "hangs") {
                text += "hangs (the runtime stopped answering)";
            } else {
                text += "the runtime's error: " + (detail.empty() ? verdict : detail);
            }
            report.failed = report.failed || verdict != "plays";
            report.lines.push_back(text);
            if (fields.size() > 4 && !fields[4].empty()) {
                report.lines.push_back("  not supported by the runtime: " + fields[4]);
            }
        }
    }
    if (run.status != 0 || report.lines.empty()) {
        report.failed = true;
        report.lines.push_back("the player's check ended with status " +
                               std::to_string(run.status) +
                               (report.lines.empty() ? " before it tried any game" : ""));
    }
    return report;
}

}  // namespace kelo::packtool
