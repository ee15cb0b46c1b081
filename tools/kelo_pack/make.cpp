// kelo-pack make: from a folder of movies (or a manifest) to a checked, bound player and a report
// of it, in one go, past the games that fail.
#include <algorithm>
#include <map>

#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "check/check_protocol.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/messages.h"
#include "common/platform.h"
#include "pack/pack_reader.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"
#include "tools/kelo_pack/report.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {
namespace {

/// `text` ending in a full stop, for a sentence to follow it: its own, or the one of the
/// user's language.
std::string Sentence(std::string text) {
    // The text may hold either kind of stop whatever the user's language, so both are looked for
    // before one is added: "no movie" becomes "no movie.", and "no movie." stays as it is. Empty
    // text becomes a lone stop.
    if (!text.ends_with('.') && !text.ends_with("。")) {
        text += UserLanguage() == TLanguage::Chinese ? "。" : ".";
    }
    return text;
}

// A verdict that is not a playing one gives Broken, whether or not the game also warned. Among the
// playing verdicts only a plain Plays without a warning stays Plays; the others come out as
// Warned.
TReportVerdict ReportVerdictOf(const TPlayedGame& game) {
    if (!IsPlayingVerdict(game.verdict)) {
        return TReportVerdict::Broken;
    }
    return game.verdict != TCheckVerdict::Plays || game.warned ? TReportVerdict::Warned
                                                               : TReportVerdict::Plays;
}

/// The report's own files from an earlier run ("01-list.png", "01-screen.png", ...) go, so that
/// a shorter list leaves no pictures of games that are gone.
void RemoveOldPictures(const std::string& folder) {
    // `folder` must end in a separator, as the names are put straight after it.
    for (const platform::TFolderEntry& entry : platform::ListFolder(folder)) {
        const std::string& name = entry.name;
        const std::size_t dash = name.find('-');
        // The first character that is no digit must be the dash itself, with two digits or more
        // before it. "01-list.png" has its dash at 2 and goes; "1-list.png" and "my-list.png"
        // stay, as does "01-list-old.png", whose rest does not match.
        if (dash != std::string::npos && dash >= 2 &&
            name.find_first_not_of("0123456789") == dash &&
            (name.substr(dash) == "-list.png" || name.substr(dash) == "-screen.png")) {
            platform::RemoveFile(folder + name);
        }
    }
}

/// The games' further files, by the game's name (UTF-8), in GBK as packed.
std::map<std::string, std::vector<std::string>> FurtherFiles(const std::string& manifest) {
    // A game without further files gets no entry, so a lookup has to allow for a miss. Games of
    // the same name would share one entry.
    std::map<std::string, std::vector<std::string>> files;
    for (const TManifestGame& game : ParseManifest(ReadTextFile(manifest), manifest)) {
        for (const std::string& file : game.files) {
            files[game.name].push_back(Utf8ToGbk(file));
        }
    }
    return files;
}

}  // namespace

// The order of the steps matters: the pack is made, bound into the player and played as bound, and
// only then is the report written, from what the finished player holds and from what the check
// said of it.
TMade MakePlayer(const TMakeOptions& options) {
    TMade made;
    std::string manifest = options.source;
    std::string folder;
    // A source that is no folder is taken for the manifest itself, and `folder` stays empty.
    if (platform::KindOfTarget(options.source) == platform::TFileKind::Folder) {
        folder = options.source;
        manifest = WithTrailingSeparator(folder) + kFolderManifestName;
        // A manifest is written only where the folder has none, so one that a publisher has edited
        // is used as it stands.
        if (!platform::IdOfPath(manifest)) {
            TFolderManifest written = InitManifest(folder, false);
            made.manifestWritten = written.path;
            made.warnings = std::move(written.warnings);
        }
    }
    made.manifest = manifest;

    // Holds the unbound pack and the screenshots. It has to live until the report is written,
    // since the screens are read from it there.
    const TWorkFolder work;
    TCreateOptions create;
    create.manifest = manifest;
    create.folder = folder;
    create.output = work.Path() + "games.pak";
    create.fit = true;
    create.fitMode = options.fitMode;
    create.seconds = options.seconds;
    // A game that cannot be packed then comes back in `created.leftOut` instead of ending the run,
    // and is reported at the end.
    create.keepGoing = true;
    TCreated created = CreatePack(create);
    // Added, not assigned: writing the manifest may have left warnings here already.
    made.warnings.insert(made.warnings.end(), created.warnings.begin(), created.warnings.end());

    made.summary = BindPack(FindPlayerBeside(platform::ExecutablePath()), create.output,
                            options.output, options.bind);
    const std::string shots = work.Path() + "shots";
    // The bound player is played, not the pack in the work folder, so that the check is of the
    // file the user gets.
    const TPlayReport played = PlayGames(options.output, {options.seconds, shots});
    made.playLines = played.lines;

    // The report, beside the player.
    made.report = options.output + "-report";
    const std::string reportFolder = WithTrailingSeparator(made.report);
    platform::MakeFolders(made.report);
    // This must come before the new pictures are written, as their names have the same form and
    // they would be removed too.
    RemoveOldPictures(reportFolder);
    TReport report;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept:
    // "out/games" and "games" both give "games".
    report.player = options.output.substr(options.output.find_last_of('/') + 1);
    report.playerBytes = made.summary.bytes;
    // What the bound file has beyond the bare player: 5000 bytes in all with a player of 2000 make
    // 3000.
    report.packBytes = made.summary.bytes - made.summary.playerBytes;
    report.warnings = made.warnings;
    const TOpenedPack pack = OpenPack(options.output);
    const TPackContents contents = ReadSoundContents(pack);
    const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName);
    // The list comes from the catalogue inside the player, so it leaves out the games that were
    // not packed. Without a catalogue it is empty, and the report shows only the games left out.
    const std::vector<TGameInfo> games =
        catalogue == nullptr
            ? std::vector<TGameInfo>{}
            : ReadCatalogueGames(ReadEntryBytes(pack.file, pack.where, *catalogue));
    const std::map<std::string, std::vector<std::string>> further = FurtherFiles(manifest);
    // A name the pack does not hold counts as 0 bytes, so it adds nothing to the game's size.
    const auto entrySize = [&](const std::string& name) {
        const TPackEntry* entry = FindEntry(contents, name);
        return entry == nullptr ? std::int64_t{0} : static_cast<std::int64_t>(entry->size);
    };
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TGameInfo& game = games[i];
        TReportGame& shown = report.games.emplace_back();
        shown.name = GbkToUtf8(game.Name);
        // These are sizes per game: a file that two games name counts in full for both, so the
        // sizes may add up to more than the pack.
        shown.bytes = entrySize(game.MovieFile) + entrySize(game.PictureFile);
        if (const auto files = further.find(shown.name); files != further.end()) {
            for (const std::string& file : files->second) {
                shown.bytes += entrySize(file);
            }
        }
        if (const TPackEntry* picture = FindEntry(contents, game.PictureFile)) {
            const std::string bytes = ReadEntryBytes(pack.file, pack.where, *picture);
            const TPictureResult thumbnail = ThumbnailOf(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            // A picture that gives no thumbnail does not stop the report; the game is shown
            // without `listPicture`.
            if (thumbnail.bitmap) {
                // The first game gives "01-list.png". RemoveOldPictures goes by this form, so a
                // change here needs one there.
                shown.listPicture = TwoDigits(static_cast<int>(i) + 1) + "-list.png";
                WriteWhole(reportFolder + shown.listPicture, EncodePng(*thumbnail.bitmap));
            }
        }
        // The check's results are matched to the catalogue by position. If there are fewer results
        // than games, the check ended early, and the games after that count as broken.
        if (i < played.games.size()) {
            const TPlayedGame& play = played.games[i];
            shown.verdict = ReportVerdictOf(play);
            // "plays" is the verdict itself; anything more is said under it.
            shown.said = play.said == Tr("plays") ? std::string() : play.said;
            shown.notes = play.notes;
            if (!play.screen.empty()) {
                shown.screen = TwoDigits(static_cast<int>(i) + 1) + "-screen.png";
                // Copied next to the page, since the original lies in the work folder.
                WriteWhole(reportFolder + shown.screen, ReadTextFile(play.screen));
            }
        } else {
            shown.verdict = TReportVerdict::Broken;
            shown.said = Tr("the check did not come to it");
        }
        // A broken game is still in the player; it is only listed as a failure, with the advice. A
        // game that plays with a warning adds no failure.
        if (shown.verdict == TReportVerdict::Broken) {
            made.failures.push_back(
                TrFormat("game \"{1}\" does not play: {2} Try it with kelo-pack verify --play "
                         "--shots FOLDER, mend or replace its movie, or take it out of '{3}'",
                         {shown.name, Sentence(shown.said), manifest}));
        }
    }
    // These follow the packed games in the report and have neither size nor pictures, as the pack
    // holds no entry for them to be read from.
    for (const TLeftOutGame& left : created.leftOut) {
        TReportGame& shown = report.games.emplace_back();
        shown.name = left.name;
        shown.verdict = TReportVerdict::LeftOut;
        shown.said = Tr("not in the player");
        shown.notes = {left.reason};
        made.failures.push_back(
            TrFormat("game \"{1}\" is not in the player: {2} Mend it in '{3}', or take it out",
                     {left.name, Sentence(left.reason), manifest}));
    }
    // Until here `made.report` was the folder; the caller gets the path of the page.
    made.report = reportFolder + "index.html";
    WriteWhole(made.report, ReportPage(report));
    return made;
}

}  // namespace kelo::packtool
