// kelo-pack verify --play: every game of a pack played for a while in the player itself, in its
// hidden check mode, and judged.
#include <algorithm>
#include <cerrno>
#include <sstream>

#include "app/session.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/files.h"
#include "common/platform.h"
#include "pack/pack_writer.h"
#include "picture/bitmap.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "picture/picture_fit.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/shared.h"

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

/// A new private folder in the temporary folder.
std::string NewWorkFolder() {
    const platform::TClockReading now = platform::LocalClockNow();
    for (int attempt = 0;; ++attempt) {
        const std::string folder = platform::SystemTempFolder() + "kelo-pack-" +
                                   std::to_string(now.second * 1000 + now.millisecond) + "-" +
                                   std::to_string(attempt);
        try {
            platform::MakePrivateFolder(folder);
            return folder;
        } catch (const CreateError& error) {
            if (error.SystemCode() != EEXIST || attempt == 99) {
                throw;
            }
        }
    }
}

/// The player's check mode on the pack at `path`, its output; its screens in `options`' folder,
/// in `shotsFormat`.
platform::TProgramRun RunCheckMode(const std::string& path, const TPlayOptions& options,
                                   const std::string& shotsFormat = "png") {
    const TOpenedPack pack = OpenPack(path);
    const std::string player = pack.bound ? path : FindPlayerBeside(platform::ExecutablePath());
    std::vector<std::string> arguments;
    if (!HasGraphicalDisplay(0, nullptr)) {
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
        arguments.push_back(shotsFormat);
    }
    return platform::RunProgram(arguments);
}

/// A binary PPM ("P6", 8 bits), as the player writes its screens.
TBitmap ReadPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0 || width > 8192 ||
        height > 8192 || bytes.size() - static_cast<std::size_t>(in.tellg()) < size) {
        throw ReadError("the player's picture of the movie is not one");
    }
    TBitmap picture(width, height);
    std::copy_n(bytes.begin() + in.tellg(), size, picture.pixels.begin());
    return picture;
}

}  // namespace

TPlayReport PlayGames(const std::string& path, const TPlayOptions& options) {
    const platform::TProgramRun run = RunCheckMode(path, options);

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

std::string MovieThumbnail(const std::string& movie, int seconds) {
    {
        const platform::TFile file = platform::TFile::Open(movie, platform::TFile::TMode::Read);
        if (const auto fault = MovieFaultAt(file, 0, file.Size())) {
            throw Error("'" + movie + "' is no movie the player can show: " + *fault);
        }
    }
    // The movie as the one game of a pack of its own, played in the player like any other.
    const std::string work = NewWorkFolder();
    struct TRemove {
        std::string folder;
        ~TRemove() {
            for (const auto& entry : platform::ListFolder(folder + "/shots")) {
                platform::RemoveFile(folder + "/shots/" + entry.name);
            }
            platform::RemoveEmptyFolder(folder + "/shots");
            platform::RemoveFile(folder + "/movie.pak");
            platform::RemoveEmptyFolder(folder);
        }
    } remove{work};
    {
        TPackWriter pack(work + "/movie.pak");
        pack.AddBytes(kCatalogueFileName,
                      "movie|x|d|movie.swf|movie.jpg" + std::string(kRecordSeparator));
        pack.AddFile("movie.swf", movie);
        pack.AddBytes("movie.jpg", "J");
        pack.Finish();
    }
    const TPlayOptions options{seconds, work + "/shots"};
    const platform::TProgramRun run = RunCheckMode(work + "/movie.pak", options, "ppm");
    std::vector<std::string> fields;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        fields = SplitFields(line);
    }
    if (fields.size() < 2 || fields[0] != "game" || fields[1] != "plays") {
        throw Error("'" + movie + "' gives no picture: " +
                    (fields.size() >= 2 && fields[1] == "blank"
                         ? "it draws nothing in its first " + std::to_string(seconds) + " seconds"
                     : fields.size() >= 4 && !fields[3].empty()
                         ? "the runtime's error: " + fields[3]
                         : "the player could not play it"));
    }
    const TBitmap screen = ReadPpm(ReadTextFile(work + "/shots/01.ppm"));
    return EncodeJpeg(FitInto(screen, kThumbnailWidth, kThumbnailHeight));
}

void WriteMovieThumbnail(const std::string& movie, const std::string& output, int seconds) {
    const std::string jpeg = MovieThumbnail(movie, seconds);
    TOutputFile out = NewOutput(output, {});
    out.Handle().Write(jpeg.data(), jpeg.size());
    out.Commit();
}

}  // namespace kelo::packtool
