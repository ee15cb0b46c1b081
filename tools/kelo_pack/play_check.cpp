// kelo-pack verify --play: every game of a pack played for a while in the player itself, in its
// hidden check mode, and judged.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>

#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_writer.h"
#include "check/check_protocol.h"
#include "common/desktop_session.h"
#include "common/error.h"
#include "common/files.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "movie/flash_movie.h"
#include "pack/pack_writer.h"
#include "picture/bitmap.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "picture/picture_fit.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {
namespace {

/// The check mode's lines in `output`, in their order; the player's other lines left out.
std::vector<TCheckLine> CheckLines(const std::string& output) {
    std::vector<TCheckLine> checkLines;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (auto checkLine = ParseCheckLine(line)) {
            checkLines.push_back(std::move(*checkLine));
        }
    }
    return checkLines;
}

/// A folder of this program's own among the run folders, for a movie made into a pack and the
/// player's screens of it: should this program be killed before it removes the folder, the
/// next start of a player or of this program sweeps it away like any other killed run's.
class TWorkFolder {
  public:
    TWorkFolder() {
        RemoveDeadRunFolders(GetTempDir());
        for (int attempt = 0;; ++attempt) {
            path_ = GetTempDir() + MakeRunFolderName() + platform::kPathSeparator;
            try {
                lock_ = CreateRunFolder(path_);
                return;
            } catch (const CreateError& error) {
                if (error.SystemCode() != EEXIST || attempt == 99) {
                    throw;
                }
            }
        }
    }
    ~TWorkFolder() { CleanRunFolder(path_); }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::optional<platform::TFile> lock_;
};

/// The player's check mode on the pack at `path`, its output; its screens in `options`' folder,
/// in `shotsFormat`.
platform::TProgramRun RunCheckMode(const std::string& path, const TPlayOptions& options,
                                   TShotsFormat shotsFormat = TShotsFormat::Png) {
    if (const std::optional<std::string> refusal = RootRefusal()) {
        throw Error("the games are played in the player, which cannot start here. " + *refusal);
    }
    const TOpenedPack pack = OpenPack(path);
    const std::string player = pack.bound ? path : FindPlayerBeside(platform::ExecutablePath());
    // The runtime draws in a window, which goes on a virtual screen of its own, desktop or
    // not: the check's window is nothing for the publisher's desktop.
    const auto virtualScreen = platform::FindProgramInPath("xvfb-run");
    if (!virtualScreen) {
        throw Error(
            "the games are played in the player on a virtual screen of their own, which needs "
            "xvfb-run: install xvfb");
    }
    // Its key to the screen goes in a run folder of this program's, not in a folder of its own
    // in the temporary folder, which it leaves there when it is stopped.
    const TWorkFolder screenFolder;
    const std::string keyFile = screenFolder.Path() + "Xauthority";
    std::vector<std::string> arguments = {*virtualScreen,           "-a",  "-f", keyFile, "-s",
                                          "-screen 0 1280x1024x24", player};
    const TCheckOptions check{path, static_cast<std::uint64_t>(pack.where.offset), options.seconds,
                              options.shotsFolder, shotsFormat};
    for (std::string& argument : CheckGamesArguments(check)) {
        arguments.push_back(std::move(argument));
    }
    if (!options.shotsFolder.empty()) {
        platform::MakeFolders(options.shotsFolder);
    }
    // On a Wayland desktop the player would open its window there, whatever the virtual screen.
    return platform::RunProgram(arguments, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"});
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
    for (const TCheckLine& line : CheckLines(run.output)) {
        if (const auto* start = std::get_if<TCheckStartLine>(&line)) {
            report.lines.push_back("the player cannot start the pack: " + start->reason);
            report.failed = true;
            continue;
        }
        const auto& game = std::get<TCheckGameLine>(line);
        std::string text = "game \"" + game.name + "\": ";
        switch (game.verdict) {
            case TCheckVerdict::Plays:
                text += "plays";
                break;
            case TCheckVerdict::Blank:
                text += "draws nothing";
                break;
            case TCheckVerdict::Hangs:
                text += "hangs (the runtime stopped answering)";
                break;
            case TCheckVerdict::Waits:
                text += "waits for a click or a key (its screen stood still until one came)";
                break;
            case TCheckVerdict::Still:
                text += "shows one still screen (it did not change in " +
                        std::to_string(options.seconds) + " seconds, nor after a click and a key)";
                break;
            case TCheckVerdict::Error:
                text += "the runtime's error: " + (game.detail.empty()
                                                       ? std::string(CheckVerdictWord(game.verdict))
                                                       : game.detail);
                break;
        }
        if (!game.renderer.empty()) {
            // The runtime's first renderer could not draw it; this player then starts the movie
            // again with one that can, as it did here.
            text += " once started again with the runtime's " + game.renderer +
                    " renderer (the first could not draw it)";
        }
        report.failed = report.failed || !IsPlayingVerdict(game.verdict);
        report.lines.push_back(text);
        if (!game.unsupported.empty()) {
            report.lines.push_back("  not supported by the runtime: " + game.unsupported);
        }
        if (!game.network.empty()) {
            std::string hosts = game.network;
            for (std::size_t at = hosts.find(kCheckDetailSeparator); at != std::string::npos;
                 at = hosts.find(kCheckDetailSeparator, at)) {
                hosts.replace(at, kCheckDetailSeparator.size(), ", ");
            }
            report.lines.push_back("  warning: reaches the network: " + hosts + " (an advert?)" +
                                   (IsPlayingVerdict(game.verdict)
                                        ? "; plays offline"
                                        : ", which could not be had here"));
        }
        if (!game.standIns.empty()) {
            report.lines.push_back(
                "  warning: movies it loads could not be had from the network, blank movies "
                "stood in for them: " +
                game.standIns);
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
        if (const auto fault = FlashMovieFaultAt(file, 0, file.Size())) {
            throw Error("'" + movie + "' is no movie the player can show: " + *fault);
        }
    }
    // The movie as the one game of a pack of its own, played in the player like any other.
    const TWorkFolder work;
    const std::string packPath = work.Path() + "movie.pak";
    {
        TPackWriter pack(packPath);
        TGameInfo game;
        game.Name = "movie";
        game.Extra = "x";
        game.Description = "d";
        game.MovieFile = "movie.swf";
        game.PictureFile = "movie.jpg";
        pack.AddBytes(kCatalogueFileName, BuildCatalogue({game}));
        pack.AddFile("movie.swf", movie);
        pack.AddBytes("movie.jpg", "J");
        pack.Finish();
    }
    const TPlayOptions options{seconds, work.Path()};
    const platform::TProgramRun run = RunCheckMode(packPath, options, TShotsFormat::Ppm);
    const std::vector<TCheckLine> lines = CheckLines(run.output);
    const auto* game = lines.empty() ? nullptr : std::get_if<TCheckGameLine>(&lines.back());
    if (game == nullptr || !IsPlayingVerdict(game->verdict)) {
        throw Error("'" + movie + "' gives no picture: " +
                    (game != nullptr && game->verdict == TCheckVerdict::Blank
                         ? "it draws nothing in its first " + std::to_string(seconds) + " seconds"
                     : game != nullptr && !game->detail.empty()
                         ? "the runtime's error: " + game->detail
                         : "the player could not play it"));
    }
    const TBitmap screen = ReadPpm(ReadTextFile(work.Path() + "01.ppm"));
    return EncodeJpeg(FitInto(screen, kThumbnailWidth, kThumbnailHeight));
}

void WriteMovieThumbnail(const std::string& movie, const std::string& output, int seconds) {
    const std::string jpeg = MovieThumbnail(movie, seconds);
    TOutputFile out = NewOutput(output, {});
    out.Handle().Write(jpeg.data(), jpeg.size());
    out.Commit();
}

}  // namespace kelo::packtool
