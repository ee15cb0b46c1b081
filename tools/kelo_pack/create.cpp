// kelo-pack create: a pack from a manifest, or from a ready catalogue, and the games' files.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_writer.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/messages.h"
#include "common/platform.h"
#include "movie/flash_movie.h"
#include "pack/pack_format.h"
#include "pack/pack_writer.h"
#include "picture/picture.h"
#include "picture/picture_fit.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"
#include "tools/kelo_pack/progress.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {

using platform::TFile;

namespace {

/// What a pack is made of: the catalogue's bytes, its games, and the files to read.
struct TPackPlan {
    struct TEntry {
        std::string name;  // GBK, as packed
        std::string path;
        std::int64_t size;
        std::optional<std::string> bytes;  ///< a fitted picture, packed instead of the file
        std::size_t game;                  ///< the game that brings it first
    };
    std::string catalogue;
    std::vector<TGameInfo> games;
    /// Where each game's movie and picture are named, for messages: "games.manifest:7".
    std::vector<std::pair<std::string, std::string>> namedAt;
    std::vector<TEntry> files;
    std::vector<TInput> inputs;
    std::int64_t total = 0;
    std::vector<std::string> warnings;
    /// The games whose manifest names "picture: auto": their picture is their movie's screen,
    /// looked at for so many seconds (0: create's own).
    std::vector<bool> autoPicture;
    std::vector<int> pictureSeconds;
    /// Each game's further files ("file:" lines, GBK), and where each is named.
    std::vector<std::vector<std::string>> gameFiles;
    std::vector<std::vector<std::string>> gameFilesNamedAt;
};

/// A catalogue the player would refuse, or list in part, is refused.
void CheckCatalogueSize(const std::string& source, const TPackPlan& plan) {
    std::optional<std::string> fault =
        CatalogueBytesFault(static_cast<std::int64_t>(plan.catalogue.size()));
    if (!fault) {
        fault = GamesLeftOut(static_cast<std::int64_t>(plan.games.size()));
    }
    if (fault) {
        throw Error(TrFormat("'{1}': {2}: put the games into several packs", {source, *fault}));
    }
}

/// The catalogue made from a manifest's games.
void ReadManifest(const std::string& manifest, TPackPlan& plan) {
    const std::vector<TManifestGame> games = ParseManifest(ReadTextFile(manifest), manifest);
    if (games.empty()) {
        throw Error(
            TrFormat("'{1}' holds no game, and a pack without games opens the player "
                     "on an empty list: write each game as a block of name:, movie: and "
                     "picture: lines (kelo-pack create --help)",
                     {manifest}));
    }
    plan.games = ToCatalogueGames(games);
    for (const TManifestGame& game : games) {
        plan.autoPicture.push_back(IsAutoPicture(game));
        plan.pictureSeconds.push_back(game.seconds);
    }
    plan.catalogue = BuildCatalogue(plan.games);
    CheckCatalogueSize(manifest, plan);
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TManifestGame& game = games[i];
        plan.namedAt.emplace_back(manifest + ":" + std::to_string(game.movieLine),
                                  manifest + ":" + std::to_string(game.pictureLine));
        plan.gameFiles.push_back(GameFilesInGbk(games, i));
        std::vector<std::string>& namedAt = plan.gameFilesNamedAt.emplace_back();
        for (const int line : game.fileLines) {
            namedAt.push_back(manifest + ":" + std::to_string(line));
        }
    }
}

/// A ready catalogue, taken byte for byte, with its games checked.
void ReadReadyCatalogue(const std::string& catalogue, TPackPlan& plan) {
    plan.catalogue = ReadTextFile(catalogue);
    CheckCatalogueSize(catalogue, plan);
    try {
        plan.games = ReadCatalogueGames(plan.catalogue);
    } catch (const IndexError& error) {
        RaiseWithContext(error, "'" + catalogue + "': ");
    }
    CheckCatalogueSize(catalogue, plan);
    CheckCatalogueGames(plan.games);
    plan.namedAt.assign(plan.games.size(), {catalogue, catalogue});
    // Packed all the same: a pack without games is what a measure of the bare window needs.
    if (plan.games.empty()) {
        plan.warnings.push_back(
            TrFormat("'{1}' holds no game: the player will show an empty list", {catalogue}));
    }
}

/// The catalogue, from the manifest or taken ready, with its games checked.
void ReadCatalogueSource(const TCreateOptions& options, TPackPlan& plan) {
    if (options.manifest.empty() == options.catalogue.empty()) {
        throw Error(options.manifest.empty()
                        ? Tr("give a manifest or a ready catalogue (--catalogue)")
                        : Tr("give either a manifest or a ready catalogue (--catalogue), not "
                             "both"));
    }
    const std::string& source = options.manifest.empty() ? options.catalogue : options.manifest;
    plan.inputs.push_back({TFile::Open(source, TFile::TMode::Read).Id(),
                           options.manifest.empty() ? Tr("the catalogue") : Tr("the manifest")});
    if (!options.manifest.empty()) {
        ReadManifest(options.manifest, plan);
    } else {
        ReadReadyCatalogue(options.catalogue, plan);
    }
    plan.total = static_cast<std::int64_t>(plan.catalogue.size());
}

/// The pack's entries are counted before any file is read: a file that several games name is
/// packed once.
void CheckEntryCount(const TPackPlan& plan) {
    std::set<std::string> names;
    for (const TGameInfo& game : plan.games) {
        names.insert(game.MovieFile);
        names.insert(game.PictureFile);
    }
    const std::size_t gameEntries = names.size();
    for (const std::vector<std::string>& files : plan.gameFiles) {
        names.insert(files.begin(), files.end());
    }
    const std::size_t entries = 1 + names.size();
    if (entries > static_cast<std::size_t>(kMaxEntries)) {
        const std::size_t further = names.size() - gameEntries;
        const std::string counts[] = {
            std::to_string(entries), std::to_string(plan.games.size()), std::to_string(kMaxEntries),
            std::to_string((kMaxEntries - 1) / 2), std::to_string(further)};
        throw Error(
            further == 0
                ? TrFormat("the pack would hold {1} entries (the catalogue and two files for each "
                           "of {2} games); a pack holds at most {3}, so {4} games without further "
                           "files",
                           {counts[0], counts[1], counts[2], counts[3]})
            : further == 1
                ? TrFormat("the pack would hold {1} entries (the catalogue and two files for each "
                           "of {2} games, and 1 further file); a pack holds at most {3}, so {4} "
                           "games without further files",
                           {counts[0], counts[1], counts[2], counts[3]})
                : TrFormat("the pack would hold {1} entries (the catalogue and two files for each "
                           "of {2} games, and {5} further files); a pack holds at most {3}, so {4} "
                           "games without further files",
                           {counts[0], counts[1], counts[2], counts[3], counts[4]}));
    }
}

/// Where the games' files are looked for, as a message names it.
struct TFilesFolder {
    std::string path;    ///< ending in the path separator, or empty for the current folder
    std::string what;    ///< "the manifest's folder", "the --files folder", ...
    bool named = false;  ///< given with --files
};

/// A game file that is a symbolic link is packed as the file it leads to only when that file is
/// in the games' folder (or below it), and said: a folder handed to the publisher could otherwise
/// ship whatever the link names (a password file, a key) to everyone who plays. Raises
/// kelo::Error for a link that leads out of the folder, or nowhere. Returns the path to read: the
/// file the link leads to, so that the link is not followed again later.
std::string CheckLinkStaysInFolder(const std::string& label, const std::string& path,
                                   const TFilesFolder& folder, std::vector<std::string>& warnings) {
    if (!platform::IsSymbolicLink(path)) {
        return path;
    }
    const std::optional<std::string> target = platform::ResolvedPath(path);
    const std::optional<std::string> root =
        platform::ResolvedPath(folder.path.empty() ? std::string(".") : folder.path);
    if (!target) {
        throw Error(TrFormat("{1}: '{2}' is a symbolic link that leads to no file", {label, path}));
    }
    if (!root || !target->starts_with(WithTrailingSeparator(*root))) {
        throw Error(
            TrFormat("{1}: '{2}' is a symbolic link to '{3}', outside {4}; a pack takes "
                     "only the games' own files: copy the file into the folder if it is "
                     "to be packed",
                     {label, path, *target, folder.what}));
    }
    warnings.push_back(
        TrFormat("{1}: '{2}' is a symbolic link: the file it leads to, '{3}', is packed",
                 {label, path, *target}));
    return *target;
}

/// Opens one game file and checks that it is what its field says. `label` names the game and the
/// field, from where they are written.
TFile OpenGameFile(const std::string& label, const char* field, const std::string& name,
                   const TFilesFolder& folder, std::vector<std::string>& warnings) {
    const std::string named = folder.path + name;
    const std::string path = CheckLinkStaysInFolder(label, named, folder, warnings);
    std::optional<TFile> file;
    try {
        file.emplace(TFile::Open(path, TFile::TMode::Read));
    } catch (const OpenError& error) {
        if (error.SystemCode() != ENOENT) {
            RaiseWithContext(error, label + ": ");
        }
        const std::string_view what = folder.what;
        if (folder.path.empty()) {
            throw Error(folder.named
                            ? TrFormat("{1}: no file \"{2}\" in {3} (the current folder)",
                                       {label, name, what})
                            : TrFormat("{1}: no file \"{2}\" in {3} (the current folder); if "
                                       "the games' files are elsewhere, name their folder with "
                                       "--files",
                                       {label, name, what}));
        }
        throw Error(
            folder.named
                ? TrFormat("{1}: no file \"{2}\" in {3} '{4}'", {label, name, what, folder.path})
                : TrFormat("{1}: no file \"{2}\" in {3} '{4}'; if the games' files are "
                           "elsewhere, name their folder with --files",
                           {label, name, what, folder.path}));
    }
    if (std::strcmp(field, "movie") == 0) {
        if (const auto fault = FlashMovieFaultAt(*file, 0, file->Size())) {
            throw Error(TrFormat("{1}: '{2}' cannot be played: {3}", {label, path, *fault}));
        }
    } else if (std::strcmp(field, "picture") == 0 && !IsPicture(Head(*file, 0, 3))) {
        throw Error(TrFormat("{1}: '{2}' is neither a JPEG nor a GIF picture", {label, path}));
    }
    return std::move(*file);
}

/// The picture as the player's list will show it: refused when the player's decoder gives
/// nothing of it, fitted to 120 x 70 with `fit`, and otherwise said when it is shown only in
/// part. Returns the fitted picture's bytes.
std::optional<std::string> CheckPicture(const std::string& label, const std::string& path, bool fit,
                                        TFitMode mode, std::vector<std::string>& warnings) {
    const TPictureResult shown = LoadPictureFile(path, kThumbnailClip);
    if (!shown.bitmap) {
        throw Error(
            TrFormat("{1}: '{2}' cannot be shown, the player's decoder cannot read it: "
                     "{3}",
                     {label, path, shown.problem.value_or("")}));
    }
    if (shown.problem) {
        warnings.push_back(
            TrFormat("{1}: '{2}' is shown only in part: {3}", {label, path, *shown.problem}));
    }
    if (shown.fullWidth == kThumbnailWidth && shown.fullHeight == kThumbnailHeight) {
        return std::nullopt;
    }
    const std::string size =
        std::to_string(shown.fullWidth) + " x " + std::to_string(shown.fullHeight);
    if (!fit) {
        const std::string box =
            std::to_string(kThumbnailWidth) + " x " + std::to_string(kThumbnailHeight);
        const bool cropped =
            shown.fullWidth > kThumbnailWidth || shown.fullHeight > kThumbnailHeight;
        warnings.push_back(
            cropped ? TrFormat("{1}: '{2}' is {3}: shown cropped to its top-left {4} (create "
                               "--fit packs it scaled down whole)",
                               {label, path, size, box})
                    : TrFormat("{1}: '{2}' is {3}: shown in the top-left corner of the {4}, white "
                               "elsewhere (create --fit centres it, --fit=fill fills the box "
                               "with it)",
                               {label, path, size, box}));
        return std::nullopt;
    }
    try {
        return FitPictureFile(path, mode);
    } catch (const Error& error) {
        RaiseWithContext(error, label + ": ");
    }
}

/// Whether two planned entries hold the same bytes.
bool SameBytes(const TPackPlan::TEntry& a, const TPackPlan::TEntry& b) {
    if (a.size != b.size) {
        return false;
    }
    if (!a.bytes && !b.bytes && a.path == b.path) {
        return true;
    }
    return (a.bytes ? *a.bytes : ReadTextFile(a.path)) ==
           (b.bytes ? *b.bytes : ReadTextFile(b.path));
}

/// Plans `entry` into the pack, unless a file of its name is planned already: the player unpacks
/// one file of each name, so a name several games use (a further file one game loads and another
/// plays, say) is packed once, and only for the same bytes. Whether it was new.
bool AddEntry(TPackPlan& plan, TPackPlan::TEntry entry, const std::string& where) {
    const auto packed =
        std::find_if(plan.files.begin(), plan.files.end(),
                     [&](const auto& planned) { return planned.name == entry.name; });
    if (packed == plan.files.end()) {
        plan.total += entry.size;
        plan.files.push_back(std::move(entry));
        return true;
    }
    if (!SameBytes(*packed, entry)) {
        throw Error(TrFormat(
            "{1}: \"{2}\" is packed for {3} with other bytes (a picture create makes or fits is "
            "not the file); the player unpacks one file of each name: give one of them another "
            "name",
            {where, GbkToUtf8(entry.name),
             GameLabel(packed->game, GbkToUtf8(plan.games[packed->game].Name))}));
    }
    return false;
}

/// The further files of game `index` ("file:" lines), packed right after its movie and picture.
void CollectFurtherFiles(const TFilesFolder& folder, std::size_t index, TPackPlan& plan) {
    if (plan.gameFiles.empty()) {
        return;
    }
    const std::string label =
        TrFormat("{1}, field {2}", {GameLabel(index, GbkToUtf8(plan.games[index].Name)), "file"});
    for (std::size_t f = 0; f < plan.gameFiles[index].size(); ++f) {
        const std::string& name = plan.gameFiles[index][f];
        const std::string where = plan.gameFilesNamedAt[index][f] + ": " + label;
        const TFile file = OpenGameFile(where, "file", GbkToUtf8(name), folder, plan.warnings);
        if (AddEntry(plan, {name, file.Path(), file.Size(), std::nullopt, index}, where)) {
            plan.inputs.push_back({file.Id(), label});
        }
    }
}

/// A picture to be made from its game's movie, its entry planned already.
struct TPendingPicture {
    std::size_t game;
    std::size_t entry;
    std::string where;
    std::string moviePath;
};

/// The pictures of "picture: auto", made from the movies' screens all in one go, into the
/// entries planned for them. A movie that shows nothing to make a picture of gets a title card
/// of its game's name, and a warning.
void MakeMoviePictures(const TCreateOptions& options, const std::vector<TPendingPicture>& pending,
                       TPackPlan& plan) {
    if (pending.empty()) {
        return;
    }
    std::vector<TPictureMovie> movies;
    for (const TPendingPicture& picture : pending) {
        TPictureMovie& movie = movies.emplace_back();
        movie.game = plan.games[picture.game];
        movie.moviePath = picture.moviePath;
        const int seconds = plan.pictureSeconds[picture.game];
        movie.seconds = seconds > 0 ? seconds : options.seconds;
        movie.number = picture.game + 1;
        movie.count = static_cast<int>(plan.games.size());
        if (!plan.gameFiles.empty()) {
            for (const std::string& name : plan.gameFiles[picture.game]) {
                const auto file = std::find_if(
                    plan.files.begin(), plan.files.end(),
                    [&](const TPackPlan::TEntry& entry) { return entry.name == name; });
                if (file != plan.files.end()) {
                    movie.files.emplace_back(name, file->path);
                }
            }
        }
    }
    const std::vector<TMoviePicture> pictures = MoviePictures(movies, options.fitMode);
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const TMoviePicture& picture = pictures[k];
        if (picture.jpeg.empty()) {
            throw Error(TrFormat(
                "{1}: its movie gives no picture: {2}",
                {pending[k].where, picture.noScreen.value_or(Tr("the player could not play it"))}));
        }
        if (picture.noScreen) {
            plan.warnings.push_back(
                TrFormat("{1}: its movie shows nothing to make a picture of ({2}): its picture is "
                         "a title card of its name; name a picture, or give it more time with "
                         "\"seconds:\"",
                         {pending[k].where, *picture.noScreen}));
        }
        TPackPlan::TEntry& entry = plan.files[pending[k].entry];
        entry.size = static_cast<std::int64_t>(picture.jpeg.size());
        entry.bytes = picture.jpeg;
        plan.total += entry.size;
    }
}

/// Game `i`'s movie and picture, opened and checked, and its further files; a picture to be
/// made from the movie into `pending`.
void CollectOneGame(const TFilesFolder& folder, const TCreateOptions& options, std::size_t i,
                    TPackPlan& plan, std::vector<TPendingPicture>& pending) {
    const TGameInfo& game = plan.games[i];
    std::string moviePath;
    for (const auto& [field, name, namedAt] :
         {std::tuple{"movie", &game.MovieFile, &plan.namedAt[i].first},
          {"picture", &game.PictureFile, &plan.namedAt[i].second}}) {
        const std::string label =
            TrFormat("{1}, field {2}", {GameLabel(i, GbkToUtf8(game.Name)), field});
        const std::string where = *namedAt + ": " + label;
        if (std::strcmp(field, "picture") == 0 && !plan.autoPicture.empty() &&
            plan.autoPicture[i]) {
            if (!options.fit) {
                throw Error(
                    TrFormat("{1}: \"auto\" makes the picture from the movie's screen, "
                             "which create does with --fit",
                             {where}));
            }
            // Its bytes come once every movie has been looked at; a size of -1 is never taken
            // for the same bytes as another file of its name, and is made up for here.
            pending.push_back({i, plan.files.size(), where, moviePath});
            AddEntry(plan, {*name, moviePath, -1, std::string(), i}, where);
            plan.total += 1;
            continue;
        }
        const TFile file = OpenGameFile(where, field, GbkToUtf8(*name), folder, plan.warnings);
        moviePath = file.Path();
        TPackPlan::TEntry entry{*name, file.Path(), file.Size(), std::nullopt, i};
        if (std::strcmp(field, "picture") == 0) {
            if (auto fitted =
                    CheckPicture(where, file.Path(), options.fit, options.fitMode, plan.warnings)) {
                entry.size = static_cast<std::int64_t>(fitted->size());
                entry.bytes = std::move(fitted);
            }
        }
        AddEntry(plan, std::move(entry), where);
        plan.inputs.push_back({file.Id(), label});
    }
    CollectFurtherFiles(folder, i, plan);
}

/// Every game's movie and picture, and its further files, opened and checked, in pack order.
/// With `keepGoing`, a game that cannot be packed is left out, and why goes into `leftOut`.
void CollectGameFiles(const TFilesFolder& folder, const TCreateOptions& options, TPackPlan& plan,
                      std::vector<TLeftOutGame>& leftOut) {
    std::vector<TPendingPicture> pending;
    std::vector<TGameInfo> packed;
    for (std::size_t i = 0; i < plan.games.size(); ++i) {
        const std::size_t files = plan.files.size();
        const std::size_t inputs = plan.inputs.size();
        const std::size_t warnings = plan.warnings.size();
        const std::size_t pictures = pending.size();
        const std::int64_t total = plan.total;
        try {
            CollectOneGame(folder, options, i, plan, pending);
            packed.push_back(plan.games[i]);
        } catch (const Error& error) {
            if (!options.keepGoing) {
                throw;
            }
            leftOut.push_back({GbkToUtf8(plan.games[i].Name), error.what()});
            plan.files.resize(files);
            plan.inputs.resize(inputs);
            plan.warnings.resize(warnings);
            pending.resize(pictures);
            plan.total = total;
        }
    }
    if (!leftOut.empty()) {
        if (packed.empty()) {
            throw Error(TrFormat("no game could be packed: {1}", {leftOut.front().reason}));
        }
        plan.total -= static_cast<std::int64_t>(plan.catalogue.size());
        plan.catalogue = BuildCatalogue(packed);
        plan.total += static_cast<std::int64_t>(plan.catalogue.size());
    }
    MakeMoviePictures(options, pending, plan);
}

/// The pack's data must end within what its directory can address.
void CheckDataSize(const TPackPlan& plan) {
    std::int64_t end = static_cast<std::int64_t>(plan.catalogue.size());
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        end += plan.files[i].size;
        if (end > kMaxDataOffset) {
            throw Error(TrFormat(
                "the pack's data would come to {1} bytes, more than the {2} a pack can hold, from "
                "{3} on: put the games into two packs",
                {WithThousands(plan.total), WithThousands(kMaxDataOffset),
                 GameLabel(plan.files[i].game, GbkToUtf8(plan.games[plan.files[i].game].Name))}));
        }
    }
}

void WritePack(const TPackPlan& plan, const std::string& outputPath) {
    TOutputFile output = NewOutput(outputPath, plan.inputs);
    TPackWriter writer(output.TakeFile());
    TProgress progress(TrFormat("Packing {1}", {outputPath}), plan.total);
    writer.AddBytes(kCatalogueFileName, plan.catalogue);
    std::int64_t done = static_cast<std::int64_t>(plan.catalogue.size());
    for (const TPackPlan::TEntry& entry : plan.files) {
        if (entry.bytes) {
            writer.AddBytes(entry.name, *entry.bytes);
        } else {
            writer.AddFile(entry.name, entry.path,
                           [&](std::int64_t copied) { progress.Update(done + copied); });
        }
        done += entry.size;
    }
    writer.Finish();
    output.Commit();
}

}  // namespace

TCreated CreatePack(const TCreateOptions& options) {
    TPackPlan plan;
    ReadCatalogueSource(options, plan);
    CheckEntryCount(plan);
    const bool fromManifest = !options.manifest.empty();
    const TFilesFolder folder =
        !options.folder.empty()
            ? TFilesFolder{WithTrailingSeparator(options.folder), Tr("the --files folder"), true}
            : TFilesFolder{
                  FolderOf(fromManifest ? options.manifest : options.catalogue),
                  fromManifest ? Tr("the manifest's folder") : Tr("the catalogue's folder")};
    TCreated created;
    CollectGameFiles(folder, options, plan, created.leftOut);
    CheckDataSize(plan);
    WritePack(plan, options.output);
    created.summary.games = CountListedGames(plan.catalogue);
    created.summary.entries = 1 + static_cast<std::int64_t>(plan.files.size());
    created.summary.bytes = plan.total + kDirectoryFromEnd;
    created.warnings = std::move(plan.warnings);
    return created;
}

std::string CreateHelpFooter() {
    return TrFormat(
        "The manifest (UTF-8) holds one block of lines a game, blocks separated by a blank "
        "line;\nlines beginning with \"#\" are comments. Each line is \"field: value\":\n"
        "  name:         the game's name in the player's list (once a game)\n"
        "  movie:        its Flash movie's file name (once)\n"
        "  picture:      its JPEG or GIF picture's file name, the list's thumbnail (once):\n"
        "                120 x 70; a larger one shows its top-left corner (--fit: whole)\n"
        "                \"auto\" with --fit: made from the movie's most telling screen in\n"
        "                its first seconds (--seconds, 5 by default), or a title card of its\n"
        "                name where it shows none\n"
        "  description:  one line of its description (optional; repeat for more lines)\n"
        "  extra:        the catalogue's second field, kept as written; the player does not\n"
        "                show it (optional)\n"
        "  seconds:      with \"picture: auto\": how long its movie is looked at, 1 to 600\n"
        "                (optional; default: create's --seconds)\n"
        "  file:         a further file the game loads by name (a level, a sound, another\n"
        "                movie), packed beside its movie (optional; repeat for more files;\n"
        "                a file several games name is packed once)\n"
        "The files are looked for in the manifest's folder, or in the folder --files names.\n"
        "\n"
        "Limits, checked before anything is written:\n"
        "  - at least 1 game in a manifest, and at most {1} entries a pack: the catalogue,\n"
        "    each game's movie and picture and the further files, so at most {2} games\n"
        "  - movie, picture and file: plain file names (no folder) of at most {3} bytes in GBK,\n"
        "    neither \"{4}\" (in any letter case) nor \"{5}\"\n"
        "  - each game's name, and each movie and picture, used by one game only; a file\n"
        "    of file: may be named by several games, as long as it is the same bytes\n"
        "  - a name for every game, and no control character in any text (the line\n"
        "    breaks between description lines aside)\n"
        "  - every text representable in GBK, without \"{6}\" (the catalogue's field separator)\n"
        "  - at most {7} bytes of data a pack, the catalogue included\n"
        "  - a ready catalogue (--catalogue) of at most {8} games and {9} bytes\n"
        "  - a file that is a symbolic link only to a file inside the games' folder (packed\n"
        "    with a warning)",
        {std::to_string(kMaxEntries), std::to_string((kMaxEntries - 1) / 2),
         std::to_string(kMaxNameLength), kPackFileName, kCatalogueFileName, kFieldSeparator,
         WithThousands(kMaxDataOffset), WithThousands(kMaxListedGames),
         WithThousands(kMaxCatalogueBytes)});
}

}  // namespace kelo::packtool
