// kelo-pack verify --play: every game of a pack played for a while in the player itself, in its
// hidden check mode, and judged.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_writer.h"
#include "check/check_protocol.h"
#include "common/desktop_session.h"
#include "common/error.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "movie/flash_movie.h"
#include "pack/pack_writer.h"
#include "picture/bitmap.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "picture/picture_fit.h"
#include "picture/screen_choice.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/progress.h"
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

/// A game of the check begins: the progress line to show while it plays.
using TOnPlaying = std::function<std::string(const TCheckPlayingLine&)>;

/// The player's check mode on the pack `check.source` names (its offset found here), its
/// output; its screens in `check`'s folder. Each game it begins gets the line `onPlaying` gives
/// on a terminal, until the next.
platform::TProgramRun RunCheckMode(TCheckOptions check, const TOnPlaying& onPlaying) {
    if (const std::optional<std::string> refusal = RootRefusal()) {
        throw Error(TrFormat("the games are played in the player, which cannot start here. {1}",
                             {*refusal}));
    }
    const TOpenedPack pack = OpenPack(check.source);
    const std::string player =
        pack.bound ? check.source : FindPlayerBeside(platform::ExecutablePath());
    check.offset = static_cast<std::uint64_t>(pack.where.offset);
    // The runtime draws in a window, which goes on a virtual screen of its own, desktop or
    // not: the check's window is nothing for the publisher's desktop.
    const auto virtualScreen = platform::FindProgramInPath("xvfb-run");
    if (!virtualScreen) {
        throw Error(
            Tr("the games are played in the player on a virtual screen of their own, which needs "
               "xvfb-run: install xvfb"));
    }
    // Its key to the screen goes in a run folder of this program's, not in a folder of its own
    // in the temporary folder, which it leaves there when it is stopped. So does the player's
    // run folder: stopping the check stops the screen with the player, and a player whose screen
    // is gone ends before it can clean up; this program then takes away what it left.
    const TWorkFolder workFolder;
    const std::string keyFile = workFolder.Path() + "Xauthority";
    std::vector<std::string> arguments = {*virtualScreen,           "-a",  "-f", keyFile, "-s",
                                          "-screen 0 1280x1024x24", player};
    for (std::string& argument : CheckGamesArguments(check)) {
        arguments.push_back(std::move(argument));
    }
    if (!check.shotsFolder.empty()) {
        platform::MakeFolders(check.shotsFolder);
    }
    std::optional<TStepLine> step;
    std::string partLine;
    const auto onOutput = [&](std::string_view piece) {
        partLine += piece;
        for (std::size_t end; (end = partLine.find('\n')) != std::string::npos;
             partLine.erase(0, end + 1)) {
            const std::optional<TCheckLine> line = ParseCheckLine(partLine.substr(0, end));
            if (const auto* playing = line ? std::get_if<TCheckPlayingLine>(&*line) : nullptr) {
                step.reset();
                step.emplace(onPlaying(*playing));
            }
        }
    };
    // On a Wayland desktop the player would open its window there, whatever the virtual screen.
    return platform::RunProgram(
        arguments, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", "TMPDIR=" + workFolder.Path()},
        onOutput);
}

bool IsFile(const std::string& path) {
    return platform::KindOfTarget(path) == platform::TFileKind::Regular;
}

/// `step`, a progress line such as "game {1} of {2} "{3}": playing it for {4} seconds", said of
/// game `number` of `count`, named `name`, for `seconds`.
std::string GameStep(const char* step, int number, int count, const std::string& name,
                     int seconds) {
    return Format(step,
                  {std::to_string(number), std::to_string(count), name, std::to_string(seconds)});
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
        throw ReadError(Tr("the player's picture of the movie is not one"));
    }
    TBitmap picture(width, height);
    std::copy_n(bytes.begin() + in.tellg(), size, picture.pixels.begin());
    return picture;
}

}  // namespace

TPlayReport PlayGames(const std::string& path, const TPlayOptions& options) {
    const platform::TProgramRun run = RunCheckMode(
        {path, 0, options.seconds, options.shotsFolder}, [&](const TCheckPlayingLine& playing) {
            return GameStep(Tr("game {1} of {2} \"{3}\": playing it for {4} seconds"),
                            playing.number, playing.count, playing.name, options.seconds);
        });

    TPlayReport report;
    int number = 0;
    for (const TCheckLine& line : CheckLines(run.output)) {
        if (const auto* start = std::get_if<TCheckStartLine>(&line)) {
            report.lines.push_back(
                TrFormat("the player cannot start the pack: {1}", {start->reason}));
            report.failed = true;
            continue;
        }
        const auto* checked = std::get_if<TCheckGameLine>(&line);
        if (checked == nullptr) {
            continue;
        }
        const TCheckGameLine& game = *checked;
        TPlayedGame& played = report.games.emplace_back();
        played.name = game.name;
        played.verdict = game.verdict;
        ++number;
        if (!options.shotsFolder.empty()) {
            const std::string shot = options.shotsFolder + platform::kPathSeparator +
                                     ShotFileName(number, TShotsFormat::Png);
            if (IsFile(shot)) {
                played.screen = shot;
            }
        }
        switch (game.verdict) {
            case TCheckVerdict::Plays:
                played.said = Tr("plays");
                break;
            case TCheckVerdict::Blank:
                played.said = Tr("draws nothing");
                break;
            case TCheckVerdict::Hangs:
                played.said = Tr("hangs (the runtime stopped answering)");
                break;
            case TCheckVerdict::Waits:
                played.said =
                    Tr("waits for a click or a key (its screen stood still until one came)");
                break;
            case TCheckVerdict::Still:
                played.said = TrFormat(
                    "shows one still screen (it did not change in {1} "
                    "seconds, nor after a click and a key)",
                    {std::to_string(options.seconds)});
                break;
            case TCheckVerdict::Error:
                played.said =
                    TrFormat("the runtime's error: {1}",
                             {game.detail.empty() ? CheckVerdictWord(game.verdict) : game.detail});
                break;
        }
        if (!game.renderer.empty()) {
            // The runtime's first renderer could not draw it; this player then starts the movie
            // again with one that can, as it did here.
            played.said = TrFormat(
                "{1} once started again with the runtime's {2} renderer (the "
                "first could not draw it)",
                {played.said, game.renderer});
        }
        report.failed = report.failed || !IsPlayingVerdict(game.verdict);
        if (!game.unsupported.empty()) {
            played.notes.push_back(
                TrFormat("not supported by the runtime: {1}", {game.unsupported}));
        }
        played.warned = !game.network.empty() || !game.standIns.empty();
        if (!game.network.empty()) {
            std::string hosts = game.network;
            for (std::size_t at = hosts.find(kCheckDetailSeparator); at != std::string::npos;
                 at = hosts.find(kCheckDetailSeparator, at)) {
                hosts.replace(at, kCheckDetailSeparator.size(), ", ");
            }
            played.notes.push_back(
                IsPlayingVerdict(game.verdict)
                    ? TrFormat("warning: reaches the network: {1} (an advert?); plays offline",
                               {hosts})
                    : TrFormat("warning: reaches the network: {1} (an advert?), which could not "
                               "be had here",
                               {hosts}));
        }
        if (!game.standIns.empty()) {
            played.notes.push_back(
                TrFormat("warning: movies it loads could not be had from the network, blank "
                         "movies stood in for them: {1}",
                         {game.standIns}));
        }
        report.lines.push_back(TrFormat("game \"{1}\": {2}", {played.name, played.said}));
        for (const std::string& note : played.notes) {
            report.lines.push_back("  " + note);
        }
    }
    if (run.status != 0 || report.lines.empty()) {
        report.failed = true;
        const std::string status = std::to_string(run.status);
        report.lines.push_back(
            report.lines.empty()
                ? TrFormat("the player's check ended with status {1} before it tried any game",
                           {status})
                : TrFormat("the player's check ended with status {1}", {status}));
    }
    return report;
}

namespace {

/// Why a game's movie gave no screen to make a picture of, from what the check said of it.
std::string NoScreenReason(const TCheckGameLine* game, int seconds) {
    if (game == nullptr) {
        return Tr("the player could not play it");
    }
    switch (game->verdict) {
        case TCheckVerdict::Hangs:
            return Tr("it hangs in the player");
        case TCheckVerdict::Error:
            if (!game->detail.empty()) {
                return TrFormat("the runtime's error: {1}", {game->detail});
            }
            break;
        default:
            break;
    }
    return TrFormat("it draws nothing in its first {1} seconds", {std::to_string(seconds)});
}

/// The games of `movies` that play for `seconds`, each played once in the player as a game of
/// a pack of their own, and the picture chosen for each, into `pictures`.
void TakePictures(const std::vector<TPictureMovie>& movies, const std::vector<std::size_t>& which,
                  int seconds, TFitMode mode, std::vector<TMoviePicture>& pictures) {
    const TWorkFolder work;
    const std::string packPath = work.Path() + "movies.pak";
    {
        TPackWriter pack(packPath);
        std::vector<TGameInfo> games;
        for (const std::size_t i : which) {
            games.push_back(movies[i].game);
        }
        pack.AddBytes(kCatalogueFileName, BuildCatalogue(games));
        std::set<std::string> packed;
        for (const std::size_t i : which) {
            const TPictureMovie& movie = movies[i];
            pack.AddFile(movie.game.MovieFile, movie.moviePath);
            // The list's picture is not looked at in the check; one byte holds its place.
            pack.AddBytes(movie.game.PictureFile, "J");
            packed.insert(movie.game.MovieFile);
            packed.insert(movie.game.PictureFile);
            for (const auto& [name, path] : movie.files) {
                if (packed.insert(name).second) {
                    pack.AddFile(name, path);
                }
            }
        }
        pack.Finish();
    }
    // A look a second, or as many spread over a long time; two more come after a click.
    const int looks = std::clamp(seconds, 2, kMaxPictureLooks);
    TCheckOptions check{packPath, 0, seconds, work.Path(), TShotsFormat::Ppm, looks};
    const platform::TProgramRun run = RunCheckMode(check, [&](const TCheckPlayingLine& playing) {
        const std::size_t i = which.at(static_cast<std::size_t>(playing.number - 1));
        return GameStep(Tr("game {1} of {2} \"{3}\": taking its picture from its screen ({4} "
                           "seconds)"),
                        static_cast<int>(movies[i].number), movies[i].count, playing.name, seconds);
    });
    std::vector<const TCheckGameLine*> checked;
    const std::vector<TCheckLine> lines = CheckLines(run.output);
    for (const TCheckLine& line : lines) {
        if (const auto* game = std::get_if<TCheckGameLine>(&line)) {
            checked.push_back(game);
        }
    }
    for (std::size_t k = 0; k < which.size(); ++k) {
        const int game = static_cast<int>(k) + 1;
        std::vector<TBitmap> screens;
        for (int look = 1; look <= looks + kLooksAfterAClick; ++look) {
            const std::string path = work.Path() + LookFileName(game, look, TShotsFormat::Ppm);
            if (IsFile(path)) {
                screens.push_back(WithoutWhiteMargins(ReadPpm(ReadTextFile(path))));
            }
        }
        TMoviePicture& picture = pictures[which[k]];
        if (const std::optional<std::size_t> best = MostTellingScreen(screens)) {
            picture.jpeg = EncodeJpeg(
                FitInto(screens[*best], kThumbnailWidth, kThumbnailHeight, mode), kThumbnailJpeg);
            continue;
        }
        picture.noScreen = NoScreenReason(k < checked.size() ? checked[k] : nullptr, seconds);
        const std::string card = work.Path() + CardFileName(game, TShotsFormat::Ppm);
        if (IsFile(card)) {
            picture.jpeg =
                EncodeJpeg(FitInto(ReadPpm(ReadTextFile(card)), kThumbnailWidth, kThumbnailHeight),
                           kThumbnailJpeg);
        }
    }
}

}  // namespace

std::vector<TMoviePicture> MoviePictures(const std::vector<TPictureMovie>& movies, TFitMode mode) {
    std::vector<TMoviePicture> pictures(movies.size());
    // One run of the player for the games of one time: the runtime starts once for them all.
    std::map<int, std::vector<std::size_t>> bySeconds;
    for (std::size_t i = 0; i < movies.size(); ++i) {
        bySeconds[movies[i].seconds].push_back(i);
    }
    for (const auto& [seconds, which] : bySeconds) {
        TakePictures(movies, which, seconds, mode, pictures);
    }
    return pictures;
}

std::string MovieThumbnail(const std::string& movie, int seconds, TFitMode mode) {
    {
        const platform::TFile file = platform::TFile::Open(movie, platform::TFile::TMode::Read);
        if (const auto fault = FlashMovieFaultAt(file, 0, file.Size())) {
            throw Error(TrFormat("'{1}' is no movie the player can show: {2}", {movie, *fault}));
        }
    }
    TPictureMovie one;
    one.game.Name = "movie";
    one.game.Extra = "x";
    one.game.Description = "d";
    one.game.MovieFile = "movie.swf";
    one.game.PictureFile = "movie.jpg";
    one.moviePath = movie;
    one.seconds = seconds;
    const TMoviePicture picture = MoviePictures({one}, mode).front();
    if (picture.noScreen) {
        throw Error(TrFormat("'{1}' gives no picture: {2}", {movie, *picture.noScreen}));
    }
    return picture.jpeg;
}

void WriteMovieThumbnail(const std::string& movie, const std::string& output, int seconds,
                         TFitMode mode) {
    WriteWhole(output, MovieThumbnail(movie, seconds, mode));
}

}  // namespace kelo::packtool
