// kelo-pack bind, unbind and thumbnail: the player with its pack, and the pictures as it shows
// them.
#include <optional>
#include <span>
#include <utility>

#include "bound/image_size.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/platform.h"
#include "pack/pack_reader.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "picture/picture_fit.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/desktop_entry.h"
#include "tools/kelo_pack/progress.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {

using platform::TFile;

// Copies the range `pack.where` of the executable into a file of its own. The refusals all come
// before the output is made, and the summary returned describes the pack alone, without the
// player.
TPackSummary UnbindPack(const std::string& executable, const std::string& output) {
    const TOpenedPack pack = OpenPack(executable);
    if (!pack.bound) {
        throw Error(EndsWithTrailer(pack.file, pack.where)
                        ? TrFormat("'{1}' is not a bound Kelo player: it is a game pack already, "
                                   "to use as it is",
                                   {executable})
                        : TrFormat("'{1}' is not a bound Kelo player", {executable}));
    }
    // A truncated or damaged player gives no pack worth writing: checked as verify checks it.
    RequireSound(pack, TrFormat("the pack '{1}' carries is not sound, so nothing was written",
                                {executable}));
    TOutputFile out = NewOutput(output, {{pack.file.Id(), Tr("the bound player")}});
    TProgress progress(TrFormat("Unbinding {1}", {output}), pack.where.size);
    // The size was read when the pack was opened; a file cut short since then yields fewer bytes,
    // and the throw comes before Commit.
    if (platform::CopyInSteps(out.Handle(), pack.file, pack.where.offset, pack.where.size,
                              [&](std::int64_t done) { progress.Update(done); }) !=
        pack.where.size) {
        throw ReadError(TrFormat("'{1}' changed while its pack was copied", {executable}));
    }
    out.Commit();
    return SummarizePack(pack);
}

namespace {

/// Refuses what is not the player as the build left it, saying what it is instead.
void CheckPlayerAsBuilt(const TFile& player) {
    const std::string& path = player.Path();
    const std::int64_t size = player.Size();
    // The recorded image size is compared with the file's real size. With 1,000 bytes recorded, a
    // file of 1,000 passes, one of 1,500 ending in a pack's trailer carries a pack already, and
    // one of 1,500 without a trailer, or of 900, was changed.
    const std::optional<std::uint64_t> recorded = FindRecordedImageSize(player);
    if (!recorded) {
        throw Error(
            EndsWithTrailer(player, {0, size})
                ? TrFormat("'{1}' is a game pack, not the player: name the player first "
                           "(kelo-pack bind PLAYER PACK -o OUTPUT), or leave it out to use "
                           "the one installed with kelo-pack",
                           {path})
                : TrFormat("'{1}' is not a Kelo player: it carries no image-size stamp", {path}));
    }
    const auto image = static_cast<std::int64_t>(*recorded);
    // Has to stand before the plain comparison below, which would also catch a bound player but
    // report it as changed after the build.
    if (image < size && EndsWithTrailer(player, {0, size})) {
        throw Error(
            TrFormat("'{1}' carries a pack already: bind the player as built (leave it out "
                     "to use the one installed with kelo-pack); kelo-pack unbind '{1}' -o "
                     "PACK gives back the pack it carries",
                     {path}));
    }
    if (image != size) {
        throw Error(
            TrFormat("'{1}' is {2} bytes long but records an image of {3} bytes: it was "
                     "changed after the build (stripped?); bind the player as built",
                     {path, WithThousands(size), WithThousands(image)}));
    }
}

}  // namespace

namespace {

/// The texts the bound player is to record: those given, and for the rest those a bound player
/// named as the pack records.
TPlayerTexts TextsToRecord(const TOpenedPack& packed, const TPlayerTexts& given) {
    // A plain pack has no recorded texts, so there the given ones are laid over an empty set.
    return (packed.bound ? ReadRecordedPlayerTexts(packed.file) : TPlayerTexts{}).With(given);
}

}  // namespace

// Puts a player and a pack into one output file, then writes the site and the texts into their
// fields there. `pack` may itself be a bound player: only the range of its pack is taken, and its
// own player is left behind, though its texts carry over.
TPackSummary BindPack(const std::string& player, const std::string& pack, const std::string& output,
                      const TBindOptions& options) {
    // Without a site there is no field to write, and the output keeps what the player's own bytes
    // hold there.
    const std::optional<std::string> siteField =
        options.site.empty() ? std::nullopt : std::optional(SiteField(options.site));
    const std::string givenTexts = TextsField(options.texts);  // a text refused writes nothing
    const TFile playerFile = TFile::Open(player, TFile::TMode::Read);
    CheckPlayerAsBuilt(playerFile);
    const std::int64_t playerSize = playerFile.Size();
    const TOpenedPack packed = OpenPack(pack);
    RequireSound(packed,
                 packed.bound
                     ? TrFormat("'{1}' is not a sound game pack, nor a player carrying one", {pack})
                     : TrFormat("'{1}' is not a sound game pack", {pack}));
    const TPlayerTexts texts = TextsToRecord(packed, options.texts);
    // -1 stands for no texts to record, neither given nor carried over; the write further down is
    // then skipped. The offset is looked up before the output is made.
    const std::int64_t textsAt = texts.Any() ? TextsFieldOffset(playerFile) : -1;
    const TFile& packFile = packed.file;
    TOutputFile out =
        NewOutput(output,
                  {{playerFile.Id(), Tr("the player")},
                   {packFile.Id(), packed.bound ? Tr("the bound player") : Tr("the pack")}},
                  TOutputFile::TKind::Program);
    const std::int64_t total = playerSize + packed.where.size;
    TProgress progress(TrFormat("Binding {1}", {output}), total);
    // Only the pack's copy reports progress, counted on from the player's size: with a player of
    // 1,000 bytes and a pack of 500, 200 bytes of pack show as 1,200 of 1,500.
    const std::int64_t copied =
        platform::CopyInSteps(out.Handle(), playerFile, 0, playerSize, {}) +
        platform::CopyInSteps(out.Handle(), packFile, packed.where.offset, packed.where.size,
                              [&](std::int64_t done) { progress.Update(playerSize + done); });
    if (copied != total) {
        throw ReadError(Tr("the player or the pack changed while they were bound"));
    }
    // The offsets come from the input player but the writes go to the output, so the player file
    // itself stays as it was.
    if (siteField) {
        out.Handle().WriteAt(SiteFieldOffset(playerFile), siteField->data(), siteField->size());
    }
    if (textsAt >= 0) {
        // Encoded anew from the merged texts, since these can hold one that was not given, such as
        // a title recorded in the bound player the pack came from.
        const std::string field = TextsField(texts);
        out.Handle().WriteAt(textsAt, field.data(), field.size());
    }
    out.Commit();
    TPackSummary summary = SummarizePack(packed);
    summary.playerBytes = playerSize;
    // Counts the player in: a pack of 500 bytes bound to a player of 1,000 is reported as 1,500.
    summary.bytes += playerSize;
    return summary;
}

namespace {

/// The icon the package installs for the player, for an entry whose game has no picture.
constexpr char kInstalledIconName[] = "kelo";

/// What `bind --desktop` writes beside the bound player, all made before anything is written.
struct TDesktopFiles {
    std::string entryPath;
    std::string entryText;
    std::string iconPath;
    std::string iconPng;  ///< empty: the first game gives no picture
};

// Makes a path absolute by text alone: in /home/u, "././game" becomes "/home/u/game". Only leading
// "./" parts are dropped; ".." and links stay as given, and the file need not exist yet.
std::string FullPath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string relative = path;
    while (relative.starts_with("./")) {
        relative.erase(0, 2);
    }
    const std::string folder = platform::CurrentFolder();
    // The root folder ends with a slash already, so no second one is added.
    return folder + (folder.ends_with('/') ? "" : "/") + relative;
}

/// The first game of the player's list's picture, its bytes; none for a pack without games,
/// empty for a game whose picture the pack lacks.
std::optional<std::string> FirstGamesPicture(const TOpenedPack& pack) {
    const TPackContents contents = ReadSoundContents(pack);
    const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName);
    if (catalogue == nullptr) {
        return std::nullopt;
    }
    const std::string text = ReadEntryBytes(pack.file, pack.where, *catalogue);
    for (const TCatalogueElement& element : ReadCatalogueElements(SplitCatalogue(text))) {
        // Elements before the first game are passed over. The game is tested before the fault, so
        // an element with both still counts as a game.
        if (element.game) {
            const TPackEntry* picture = FindEntry(contents, element.game->PictureFile);
            return picture == nullptr ? std::string()
                                      : ReadEntryBytes(pack.file, pack.where, *picture);
        }
        // A fault met before any game ends the search, rather than letting a later game stand for
        // the first.
        if (element.fault) {
            break;
        }
    }
    return std::nullopt;
}

// Works out paths, texts and icon without writing, so that whatever it refuses leaves the disk
// untouched. For the output "dist/game" the files are "dist/game.desktop" and "dist/game.png".
TDesktopFiles PlanDesktopFiles(const std::string& pack, const std::string& output,
                               const TPlayerTexts& given, const TDesktopOptions& desktop) {
    TDesktopFiles files;
    files.entryPath = output + ".desktop";
    files.iconPath = output + ".png";
    // Both paths are checked, the icon's too, although at this point it isn't known whether there
    // will be an icon to write.
    for (const std::string& path : {files.entryPath, files.iconPath}) {
        if (platform::IdOfPath(path) && !desktop.force) {
            throw Error(TrFormat("'{1}' exists already: give --force to replace it", {path}));
        }
    }
    const TOpenedPack packed = OpenPack(pack);
    TDesktopEntry entry;
    // A full path, because a desktop entry may be started from, or moved to, another folder, where
    // a relative one would lead nowhere.
    entry.program = FullPath(output);
    // The name a desktop's menu shows is the one the window's caption shows.
    entry.name = desktop.name.empty() ? TextsToRecord(packed, given).Shown(TPlayerText::Title)
                                      : desktop.name;
    // With no game, or a picture that can't be fitted into the square, iconPng stays empty and the
    // entry names the installed icon.
    if (const auto picture = FirstGamesPicture(packed)) {
        if (const auto icon = FitIntoSquare(
                std::span(reinterpret_cast<const std::uint8_t*>(picture->data()), picture->size()),
                kLargestIconSide)) {
            files.iconPng = EncodePng(*icon);
        }
    }
    // An entry's icon is either a name the desktop looks up in its icon theme or a full path to a
    // file; both forms are used here.
    entry.icon = files.iconPng.empty() ? kInstalledIconName : FullPath(files.iconPath);
    files.entryText = DesktopEntryText(entry);
    return files;
}

}  // namespace

// Binds as BindPack does and adds the menu entry and its icon. The plan comes first and the
// desktop files last, so a failed bind leaves no entry pointing at a program that isn't there.
TPackSummary BindPackForDesktop(const std::string& player, const std::string& pack,
                                const std::string& output, const TBindOptions& options,
                                const TDesktopOptions& desktop) {
    TextsField(options.texts);  // a text refused writes nothing, the desktop files neither
    const TDesktopFiles files = PlanDesktopFiles(pack, output, options.texts, desktop);
    TPackSummary summary = BindPack(player, pack, output, options);
    std::vector<TInput> inputs;
    // Collected after BindPack, because a newly made output has no file id before that. A path
    // without an id is left out.
    for (const auto& [path, what] :
         {std::pair(player, Tr("the player")), std::pair(pack, Tr("the pack")),
          std::pair(output, Tr("the bound player"))}) {
        if (const auto id = platform::IdOfTarget(path)) {
            inputs.push_back({*id, what});
        }
    }
    // The icon goes before the entry that names it: should writing it fail, no new entry refers to
    // a missing picture.
    if (!files.iconPng.empty()) {
        WriteWhole(files.iconPath, files.iconPng, TOutputFile::TKind::Data, inputs);
    }
    // Runnable, as file managers want a launcher they are to start.
    WriteWhole(files.entryPath, files.entryText, TOutputFile::TKind::Program, inputs);
    return summary;
}

// For a tool in "/usr/bin/" this tries "/usr/bin/kelo", then "/usr/bin/../lib/kelo/kelo", and the
// first that exists wins, so a player next to the tool goes before the installed one. Only
// existence is tested here; CheckPlayerAsBuilt judges the content when binding. The folder must
// end with a slash, as the names are simply appended.
std::string FindPlayerBeside(const std::string& toolPath) {
    const std::string folder = FolderOf(toolPath);
    const std::string buildTree = folder + "kelo";
    const std::string installed = folder + "../lib/kelo/kelo";
    for (const std::string& player : {buildTree, installed}) {
        if (platform::IdOfTarget(player)) {
            return player;
        }
    }
    throw Error(
        TrFormat("no player named, and none installed with kelo-pack: looked for '{1}' and "
                 "'{2}'; name the player: kelo-pack bind PLAYER PACK -o OUTPUT",
                 {buildTree, installed}));
}

namespace {

/// The thumbnail of the picture that `create --fit` packs for `picture`.
TPictureResult FittedThumbnail(const std::string& picture, TPictureResult asItIs, TFitMode mode) {
    // Without a bitmap the result goes back as it is, so its problem text reaches the caller. A
    // picture already exactly of thumbnail size, in both width and height, needs no fitting.
    if (!asItIs.bitmap ||
        (asItIs.fullWidth == kThumbnailWidth && asItIs.fullHeight == kThumbnailHeight)) {
        return asItIs;
    }
    // Fits the picture file itself, not the small bitmap already at hand, and makes the thumbnail
    // from the fitted file's bytes.
    const std::string fitted = FitPictureFile(picture, mode);
    return ThumbnailOf(
        std::span(reinterpret_cast<const std::uint8_t*>(fitted.data()), fitted.size()));
}

}  // namespace

// Writes the thumbnail as a binary PPM. The value returned is the problem noted for a picture that
// still gave a bitmap, or nothing; a picture without a bitmap throws before the output is made.
std::optional<std::string> WriteThumbnail(const std::string& picture, const std::string& output,
                                          bool fit, TFitMode mode) {
    // Loaded even when fitting, since the full size found here decides whether fitting is needed.
    TPictureResult result = LoadThumbnail(picture);
    if (fit) {
        result = FittedThumbnail(picture, std::move(result), mode);
    }
    if (!result.bitmap) {
        throw Error(
            TrFormat("'{1}' gives no thumbnail: {2}", {picture, result.problem.value_or("")}));
    }
    std::vector<TInput> inputs;
    if (const auto id = platform::IdOfTarget(picture)) {
        inputs.push_back({*id, Tr("the picture")});
    }
    TOutputFile out = NewOutput(output, inputs);
    // A bitmap of 320 by 240 gets the header "P6", "320 240", "255", and the format then expects
    // 320 * 240 * 3 = 230,400 bytes: red, green and blue for each pixel, with no padding between
    // rows. The pixels go out unconverted, so the bitmap has to hold just that layout.
    const std::string header = "P6\n" + std::to_string(result.bitmap->width) + " " +
                               std::to_string(result.bitmap->height) + "\n255\n";
    out.Handle().Write(header.data(), header.size());
    out.Handle().Write(result.bitmap->pixels.data(), result.bitmap->pixels.size());
    out.Commit();
    return result.problem;
}

}  // namespace kelo::packtool
