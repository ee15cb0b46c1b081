/*
 * Carries out the pack tool's commands: making, listing, verifying and extracting game packs,
 * binding a pack to a player program, splitting the two again, and writing a thumbnail. Commands
 * that read a pack go through OpenPack, which settles where in the file the pack lies, and every
 * later read is made relative to that location. Creation fills one TPackPlan step by step, and
 * each step relies on what the earlier ones stored; nothing is written until the plan has passed
 * its checks. Outputs are opened through NewOutput with the ids of the inputs, and are committed
 * only after all their bytes are written. Failures are thrown as Error with a message for the
 * user, except that verification gathers what it finds in a report.
 */
#include "tools/kelo_pack/commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "bound/image_size.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_writer.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/platform.h"
#include "pack/file_pack.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "pack/pack_writer.h"
#include "picture/picture.h"
#include "tools/kelo_pack/manifest.h"
#include "tools/kelo_pack/progress.h"

namespace kelo::packtool {
namespace {

using platform::TFile;

/// A pack, or the pack a bound player carries.
struct TOpenedPack {
    TFile file;
    // Counted from the start of the file: {0, file size} for a plain pack, {image size, the rest}
    // for a bound player. Entry offsets count from where.offset, so a direct read of the file has
    // to add the two.
    TPackLocation where;
    bool bound = false;
};

/// A bound player is an executable image that records its image size; anything else is read as
/// a pack, whatever its first bytes are.
TOpenedPack OpenPack(const std::string& path) {
    TFile file = TFile::Open(path, TFile::TMode::Read);
    const std::int64_t size = file.Size();
    const bool executable = HasExecutableHeader(file);
    // Without an executable header no stamp is looked for, so a plain pack takes the branch below
    // that treats the whole file as the pack.
    const std::optional<std::uint64_t> recorded =
        executable ? FindRecordedImageSize(file) : std::nullopt;
    if (!recorded) {
        // An executable without a stamp is refused only if the file does not end with a pack's
        // trailer either. With a trailer it is still taken as a pack, in keeping with the rule
        // that first bytes alone decide nothing.
        if (executable && !EndsWithTrailer(file, {0, size})) {
            throw Error("'" + path +
                        "' is a program but no Kelo player: it carries no image-size stamp");
        }
        return {std::move(file), {0, size}, false};
    }
    const auto image = static_cast<std::int64_t>(*recorded);
    // The pack is whatever follows the image. With a recorded image of 1,000 bytes, a file of
    // 1,500 holds a pack of 500 bytes at offset 1,000, a file of 1,000 holds none, and a file of
    // 900 has been cut short.
    if (image > size) {
        throw Error("'" + path + "' is " + std::to_string(size) +
                    " bytes long, shorter than the player image it records (" +
                    std::to_string(image) + " bytes)");
    }
    if (image == size) {
        throw Error("'" + path + "' is a Kelo player that carries no pack");
    }
    return {std::move(file), {image, size - image}, true};
}

// Throws only when the trailer is missing. A pack that has its trailer but a fault in its
// directory passes, so callers that care must look at walk.fault themselves, as ListPack does. The
// message dereferences walk.fault, which relies on a walk without a trailer always having one.
TPackContents ReadSoundContents(const TOpenedPack& pack) {
    TPackContents contents = ReadPackContents(pack.file, pack.where);
    if (!contents.walk.hasTrailer) {
        throw Error("'" + pack.file.Path() +
                    "' is not a game pack: " + contents.walk.fault->Describe());
    }
    return contents;
}

// Compares names byte for byte in GBK, so letter case counts. Returns null if no entry matches;
// otherwise the pointer leads into contents.entries and is good only as long as that vector lives
// unchanged.
const TPackEntry* FindEntry(const TPackContents& contents, std::string_view name) {
    const TPackEntry* found = nullptr;
    for (const TPackEntry& entry : contents.entries) {
        if (entry.name == name) {
            found = &entry;  // the last one of a name is the one that stays
        }
    }
    return found;
}

// Looks at the signature alone, so a damaged movie with the right first three bytes passes. Fewer
// than three bytes are no movie, which also covers an empty file.
bool IsFlashMovie(std::string_view head) {
    return head.size() >= 3 &&
           (head.starts_with("FWS") || head.starts_with("CWS") || head.starts_with("ZWS"));
}

// Two bytes decide here, against three for a movie: FF D8 opens a JPEG, and "GI" is enough for a
// GIF. Whether the picture can be decoded is tested only by CheckPicture.
bool IsJpegOrGif(std::string_view head) {
    return head.size() >= 2 && (head.starts_with("\xFF\xD8") || head.starts_with("GI"));
}

// Returns fewer than `count` bytes when the file ends first, because the string is cut to what
// ReadAt delivered. The signature checks depend on this: a short file yields a short head and not
// one padded with zeros.
std::string Head(const TFile& file, std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(file.ReadAt(offset, bytes.data(), count));
    return bytes;
}

/// A file the command reads, to keep its output from landing on it.
struct TInput {
    platform::TFileId id;
    std::string what;
};

/// `output`, unless it is one of the inputs under whatever name or link it is given.
std::string OutputThatIsNoInput(std::string output, const std::vector<TInput>& inputs) {
    // Both ids are compared because a link and the file it leads to can have different ones, and
    // either may be an input. The comparison is by file and not by path text, so another spelling
    // of an input's path is caught too. An id that could not be found equals no input and lets the
    // output through.
    for (const auto& id : {platform::IdOfPath(output), platform::IdOfTarget(output)}) {
        for (const TInput& input : inputs) {
            if (id == input.id) {
                throw Error("the output '" + output + "' is an input (" + input.what +
                            "): writing it would destroy it; choose another output");
            }
        }
    }
    return output;
}

/// The tool's outputs go through a temporary file beside them, never onto an input.
TOutputFile NewOutput(const std::string& path, const std::vector<TInput>& inputs,
                      TOutputFile::TKind kind = TOutputFile::TKind::Data) {
    // The input check is evaluated before the TOutputFile is constructed, so a refused output
    // never gets as far as being opened.
    return TOutputFile(OutputThatIsNoInput(path, inputs), kind);
}

/// `count` with commas between thousands, the same in every locale: "38,711".
std::string WithThousands(std::int64_t count) {
    const std::string digits = std::to_string(count);
    const std::size_t first = count < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, first);
    for (std::size_t at = first; at < digits.size(); ++at) {
        // A comma goes before a digit when the number of digits from it to the end is a multiple
        // of three. For "1234567" that is before the 2 (six left) and the 5 (three left), giving
        // "1,234,567". The test against `first` keeps "123" from starting with a comma and "-123"
        // from becoming "-,123".
        if (at > first && (digits.size() - at) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[at];
    }
    return grouped;
}

// Only exactly 1 takes the singular, so 0 gives "0 games".
std::string Counted(std::int64_t count, const char* one, const char* many) {
    return WithThousands(count) + " " + (count == 1 ? one : many);
}

/// The games of the player's list: its walk of the catalogue, up to the element it stops at.
std::int64_t CountListedGames(std::string_view catalogue) {
    std::int64_t games = 0;
    for (const TCatalogueElement& element : ReadCatalogueElements(SplitCatalogue(catalogue))) {
        // Games behind the first faulty element do not count, even if they are well formed. The
        // elements game, no game, game, fault, game give 2. CheckCatalogue, in contrast, goes on
        // past a fault so that it can report all of them.
        if (element.fault) {
            break;
        }
        games += element.game ? 1 : 0;
    }
    return games;
}

/// The entries and games of a pack as the player reads them, whether sound or not.
TPackSummary SummarizePack(const TOpenedPack& pack) {
    const TPackContents contents = ReadPackContents(pack.file, pack.where);
    TPackSummary summary;
    summary.entries = static_cast<std::int64_t>(contents.entries.size());
    summary.bytes = pack.where.size;
    // A pack without a catalogue is no error here; the games are simply not counted.
    if (const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName)) {
        summary.games = CountListedGames(ReadEntryBytes(pack.file, pack.where, *catalogue));
    }
    return summary;
}

}  // namespace

// Expects summary.bytes to be the size of the whole output, the player included when there is one.
std::string DescribeWritten(const std::string& output, const TPackSummary& summary) {
    std::string line = output + ": " + Counted(summary.games, "game", "games") + ", " +
                       Counted(summary.entries, "entry", "entries") + ", " +
                       Counted(summary.bytes, "byte", "bytes");
    // BindPack is what sets playerBytes. With 1,500 bytes in all and a player of 1,000, the line
    // ends in "(player 1,000 + pack 500)".
    if (summary.playerBytes > 0) {
        line += " (player " + WithThousands(summary.playerBytes) + " + pack " +
                WithThousands(summary.bytes - summary.playerBytes) + ")";
    }
    return line;
}

namespace {

/// What a pack is made of: the catalogue's bytes, its games, and the files to read.
struct TPackPlan {
    struct TEntry {
        std::string name;  // GBK, as packed
        std::string path;
        std::int64_t size;
    };
    std::string catalogue;
    std::vector<TGameInfo> games;
    /// Where each game's movie and picture are named, for messages: "games.manifest:7".
    std::vector<std::pair<std::string, std::string>> namedAt;
    // Holds two files a game, the movie and then the picture, in the order of `games`, so files[i]
    // belongs to games[i / 2]. CheckDataSize relies on this to name the game at fault.
    std::vector<TEntry> files;
    std::vector<TInput> inputs;
    // Bytes of data in the pack: the catalogue first, then each game file as it is collected. The
    // directory is not included.
    std::int64_t total = 0;
    std::vector<std::string> warnings;
};

/// The catalogue, from the manifest or taken ready, with its games checked.
void ReadCatalogueSource(const TCreateOptions& options, TPackPlan& plan) {
    // The two sides are equal when both sources are given or neither is, and both cases are
    // refused. From here on exactly one of them is set, so testing the manifest alone tells which.
    if (options.manifest.empty() == options.catalogue.empty()) {
        throw Error(options.manifest.empty()
                        ? "give a manifest or a ready catalogue (--catalogue)"
                        : "give either a manifest or a ready catalogue (--catalogue), not both");
    }
    const std::string& source = options.manifest.empty() ? options.catalogue : options.manifest;
    // The source counts as an input as well, so that the output cannot replace the manifest or
    // catalogue it is made from.
    plan.inputs.push_back({TFile::Open(source, TFile::TMode::Read).Id(),
                           options.manifest.empty() ? "the catalogue" : "the manifest"});
    if (!options.manifest.empty()) {
        const std::vector<TManifestGame> games =
            ParseManifest(ReadTextFile(options.manifest), options.manifest);
        if (games.empty()) {
            throw Error("'" + options.manifest +
                        "' holds no game, and a pack without games opens the player on an empty "
                        "list: write each game as a block of name:, movie: and picture: lines "
                        "(kelo-pack create --help)");
        }
        plan.games = ToCatalogueGames(games);
        plan.catalogue = BuildCatalogue(plan.games);
        // Fills namedAt with one pair for each game, in the same order as plan.games;
        // CollectGameFiles indexes both with the same number.
        for (const TManifestGame& game : games) {
            plan.namedAt.emplace_back(options.manifest + ":" + std::to_string(game.movieLine),
                                      options.manifest + ":" + std::to_string(game.pictureLine));
        }
    } else {
        plan.catalogue = ReadTextFile(options.catalogue);
        // The parser knows only the text it is given, so the file's name is put in front of its
        // message here.
        try {
            plan.games = ReadCatalogueGames(plan.catalogue);
        } catch (const IndexError& error) {
            RaiseWithContext(error, "'" + options.catalogue + "': ");
        }
        CheckCatalogueGames(plan.games);
        // A ready catalogue has no line numbers to point at, so both the movie and the picture of
        // every game are reported under the catalogue's own path.
        plan.namedAt.assign(plan.games.size(), {options.catalogue, options.catalogue});
        // Packed all the same: a pack without games is what a measure of the bare window needs.
        if (plan.games.empty()) {
            plan.warnings.push_back("'" + options.catalogue +
                                    "' holds no game: the player will show an empty list");
        }
    }
    plan.total = static_cast<std::int64_t>(plan.catalogue.size());
}

// Runs before any game file is opened, so a list that is too long fails without first going
// through all its files.
void CheckEntryCount(const TPackPlan& plan) {
    // One entry for the catalogue and two for each game: 3 games make 7 entries. The largest
    // number of games is therefore (kMaxEntries - 1) / 2, rounded down; a limit of 10 entries
    // would allow 4 games, filling 9.
    const std::size_t entries = 1 + 2 * plan.games.size();
    if (entries > static_cast<std::size_t>(kMaxEntries)) {
        throw Error("the pack would hold " + std::to_string(entries) +
                    " entries (the catalogue and two files for each of " +
                    std::to_string(plan.games.size()) + " games); a pack holds at most " +
                    std::to_string(kMaxEntries) + ", so " + std::to_string((kMaxEntries - 1) / 2) +
                    " games");
    }
}

/// Where the games' files are looked for, as a message names it.
struct TFilesFolder {
    std::string path;    ///< ending in the path separator, or empty for the current folder
    std::string what;    ///< "the manifest's folder", "the --files folder", ...
    bool named = false;  ///< given with --files
};

/// Opens one game file and checks that it is what its field says. `label` names the game and the
/// field, from where they are written.
TFile OpenGameFile(const std::string& label, const char* field, const std::string& name,
                   const TFilesFolder& folder) {
    const std::string path = folder.path + name;
    std::optional<TFile> file;
    try {
        file.emplace(TFile::Open(path, TFile::TMode::Read));
    } catch (const OpenError& error) {
        // Only a missing file gets the message that tells where it was looked for and suggests
        // --files. Other failures, such as denied access, keep their own text with the label in
        // front. Both ways leave by throwing, so `file` holds a value after the handler.
        if (error.SystemCode() != ENOENT) {
            RaiseWithContext(error, label + ": ");
        }
        const std::string in = folder.what + (folder.path.empty() ? " (the current folder)"
                                                                  : " '" + folder.path + "'");
        throw Error(label + ": no file \"" + name + "\" in " + in +
                    (folder.named
                         ? ""
                         : "; if the games' files are elsewhere, name their folder with --files"));
    }
    const std::string head = Head(*file, 0, 3);
    // `field` is both the word shown in messages and the key that picks the check. Its values come
    // from CollectGameFiles, and renaming one there without changing it here would silently turn
    // the check off.
    if (std::strcmp(field, "movie") == 0 && !IsFlashMovie(head)) {
        throw Error(label + ": '" + path +
                    "' is not a Flash movie (it does not begin with "
                    "FWS, CWS or ZWS)");
    }
    if (std::strcmp(field, "picture") == 0 && !IsJpegOrGif(head)) {
        throw Error(label + ": '" + path + "' is neither a JPEG nor a GIF picture");
    }
    // The explicit move is needed because *file is a reference into the optional, which return
    // would otherwise try to copy.
    return std::move(*file);
}

/// Every game's movie and picture, opened and checked, in pack order.
void CollectGameFiles(const TFilesFolder& folder, TPackPlan& plan) {
    for (std::size_t i = 0; i < plan.games.size(); ++i) {
        const TGameInfo& game = plan.games[i];
        // Movie first, then picture: this order becomes the order in the pack and is what makes i
        // / 2 the game's index in CheckDataSize. The first element spells out std::tuple so that
        // the list's type can be deduced; the second is converted to it.
        for (const auto& [field, name, namedAt] :
             {std::tuple{"movie", &game.MovieFile, &plan.namedAt[i].first},
              {"picture", &game.PictureFile, &plan.namedAt[i].second}}) {
            const std::string label = GameLabel(i, GbkToUtf8(game.Name)) + ", field " + field;
            // The catalogue's names are GBK, while paths and messages are UTF-8, hence the
            // conversion. The entry itself keeps the GBK name, since the player finds a game's
            // file by the name in the catalogue. The opened file lives for one turn of the loop
            // only, so a long list does not keep all its files open.
            const TFile file =
                OpenGameFile(*namedAt + ": " + label, field, GbkToUtf8(*name), folder);
            plan.files.push_back({*name, file.Path(), file.Size()});
            plan.inputs.push_back({file.Id(), label});
            plan.total += plan.files.back().size;
        }
    }
}

/// The pack's data must end within what its directory can address.
void CheckDataSize(const TPackPlan& plan) {
    std::int64_t end = static_cast<std::int64_t>(plan.catalogue.size());
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        // The running end shows at which file the limit is passed, while the message gives
        // plan.total, the size of everything. File 5, counted from 0, belongs to game 5 / 2 = 2,
        // also counted from 0.
        end += plan.files[i].size;
        if (end > kMaxDataOffset) {
            throw Error("the pack's data would come to " + WithThousands(plan.total) +
                        " bytes, more than the " + WithThousands(kMaxDataOffset) +
                        " a pack can hold, from " +
                        GameLabel(i / 2, GbkToUtf8(plan.games[i / 2].Name)) +
                        " on: put the games into two packs");
        }
    }
}

void WritePack(const TPackPlan& plan, const std::string& outputPath) {
    // Needs plan.inputs complete, as the check against overwriting happens here. The game files
    // themselves are opened again by path while the pack is written.
    TOutputFile output = NewOutput(outputPath, plan.inputs);
    TPackWriter writer(output.TakeFile());
    TProgress progress("Packing " + outputPath, plan.total);
    writer.AddBytes(kCatalogueFileName, plan.catalogue);
    std::int64_t done = static_cast<std::int64_t>(plan.catalogue.size());
    for (const TPackPlan::TEntry& entry : plan.files) {
        // The callback reports bytes of the current file, so the bytes of everything before it are
        // added. With a catalogue of 100 bytes and a first file of 400, progress runs from 100 to
        // 500 and the next file starts at 500.
        writer.AddFile(entry.name, entry.path,
                       [&](std::int64_t copied) { progress.Update(done + copied); });
        done += entry.size;
    }
    // The writer has to finish the pack before the output is committed. If anything above throws,
    // Commit is not reached and the unfinished pack does not take the output's name.
    writer.Finish();
    output.Commit();
}

}  // namespace

// The steps cannot be reordered: the catalogue gives the games, the count is checked before their
// files are opened, opening them gives the sizes, and the sizes are checked before WritePack
// creates the output.
TCreated CreatePack(const TCreateOptions& options) {
    TPackPlan plan;
    ReadCatalogueSource(options, plan);
    CheckEntryCount(plan);
    const bool fromManifest = !options.manifest.empty();
    // --files wins over the folder of the manifest or catalogue. The separator is added because
    // OpenGameFile joins folder and name by plain concatenation.
    const TFilesFolder folder =
        !options.folder.empty()
            ? TFilesFolder{WithTrailingSeparator(options.folder), "the --files folder", true}
            : TFilesFolder{FolderOf(fromManifest ? options.manifest : options.catalogue),
                           fromManifest ? "the manifest's folder" : "the catalogue's folder"};
    CollectGameFiles(folder, plan);
    CheckDataSize(plan);
    WritePack(plan, options.output);
    TCreated created;
    // Counted by reading the catalogue back as the player's list does and not taken from
    // plan.games, so the summary agrees with the one SummarizePack gives for a finished pack.
    created.summary.games = CountListedGames(plan.catalogue);
    created.summary.entries = 1 + static_cast<std::int64_t>(plan.files.size());
    // Worked out, not measured: the data, followed by the closing part of fixed length
    // kDirectoryFromEnd.
    created.summary.bytes = plan.total + kDirectoryFromEnd;
    created.warnings = std::move(plan.warnings);
    return created;
}

// The limits are put in from the same constants the checks use, so the help follows when one
// changes. The number of games is computed as in CheckEntryCount and must stay in step with it.
std::string CreateHelpFooter() {
    const std::string games = std::to_string((kMaxEntries - 1) / 2);
    return "The manifest (UTF-8) holds one block of lines a game, blocks separated by a blank "
           "line;\nlines beginning with \"#\" are comments. Each line is \"field: value\":\n"
           "  name:         the game's name in the player's list (once a game)\n"
           "  movie:        its Flash movie's file name (once)\n"
           "  picture:      its JPEG or GIF picture's file name, the list's thumbnail (once)\n"
           "  description:  one line of its description (optional; repeat for more lines)\n"
           "  extra:        the catalogue's second field, kept as written; the player does not\n"
           "                show it (optional)\n"
           "The files are looked for in the manifest's folder, or in the folder --files names.\n"
           "\n"
           "Limits, checked before anything is written:\n"
           "  - at least 1 game in a manifest, and at most " +
           std::to_string(kMaxEntries) +
           " entries a pack: the catalogue\n"
           "    and each game's movie and picture, so at most " +
           games +
           " games\n"
           "  - movie and picture: plain file names (no folder) of at most " +
           std::to_string(kMaxNameLength) +
           " bytes in GBK,\n"
           "    neither \"" +
           kPackFileName + "\" (in any letter case) nor \"" + kCatalogueFileName +
           "\"\n"
           "  - each game's name, and each file, used by one game only\n"
           "  - every text representable in GBK, without \"" +
           std::string(kFieldSeparator) +
           "\" (the catalogue's field separator)\n"
           "  - at most " +
           WithThousands(kMaxDataOffset) + " bytes of data a pack, the catalogue included";
}

// Lists what can be read even if the directory has a fault, but throws if the file has no trailer.
// To judge a pack, use VerifyPack.
std::vector<std::string> ListPack(const std::string& path) {
    const TOpenedPack pack = OpenPack(path);
    const TPackContents contents = ReadSoundContents(pack);
    std::vector<std::string> lines;
    lines.push_back(pack.bound ? "Bound player; its pack starts at byte " +
                                     std::to_string(pack.where.offset) + " and is " +
                                     std::to_string(pack.where.size) + " bytes long"
                               : "Game pack of " + std::to_string(pack.where.size) + " bytes");
    lines.push_back(std::to_string(contents.walk.count) + " entries:");
    lines.push_back("  slot      offset        size  name");
    for (const TPackEntry& entry : contents.entries) {
        char row[64];
        // The row fits whatever the values: an int takes up to 11 characters and a long long up to
        // 20, so the widest is 2 + 11 + 1 + 20 + 1 + 20 + 2 = 57 and the closing zero. The name
        // has no such bound and is therefore appended as a string.
        std::snprintf(row, sizeof row, "  %4d %11lld %11lld  ", entry.slot,
                      static_cast<long long>(entry.offset), static_cast<long long>(entry.size));
        lines.push_back(row + GbkToUtf8(entry.name));
    }
    // Printed below the entries because those above it are the ones read before the walk stopped.
    if (contents.walk.fault) {
        lines.push_back("  (the player stops here: " + contents.walk.fault->Describe() + ")");
    }
    const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName);
    if (catalogue == nullptr) {
        lines.push_back("No catalogue (filelist.txt).");
        return lines;
    }
    const std::vector<TGameInfo> games =
        ReadCatalogueGames(ReadEntryBytes(pack.file, pack.where, *catalogue));
    lines.push_back(std::to_string(games.size()) + " games:");
    for (std::size_t i = 0; i < games.size(); ++i) {
        lines.push_back("  " + std::to_string(i + 1) + ". " + GbkToUtf8(games[i].Name) +
                        " (movie " + GbkToUtf8(games[i].MovieFile) + ", picture " +
                        GbkToUtf8(games[i].PictureFile) + ")");
    }
    return lines;
}

namespace {

// The slot is given with the name because several entries can share one name.
std::string EntryLabel(const TPackEntry& entry) {
    return "slot " + std::to_string(entry.slot) + " \"" + GbkToUtf8(entry.name) + "\"";
}

/// Entries whose data share bytes: the player writes each one out whole, so a small pack can
/// unpack into far more than its size.
void CheckOverlaps(const TPackContents& contents, std::int64_t packSize, TVerifyReport& report) {
    std::vector<const TPackEntry*> byOffset;
    std::int64_t written = 0;
    for (const TPackEntry& entry : contents.entries) {
        // Empty entries add nothing and share no bytes with others, so they are left out of the
        // comparison below. Shared bytes count once for each entry that holds them, which is how
        // the sum can exceed the size of the pack.
        written += entry.size;
        if (entry.size > 0) {
            byOffset.push_back(&entry);
        }
    }
    // Once sorted by offset, one pass is enough, since an entry can only overlap what an earlier
    // one reaches into. The stable sort keeps entries with equal offsets in directory order, so
    // the same pack gives the same message.
    std::ranges::stable_sort(byOffset, {}, &TPackEntry::offset);
    const TPackEntry* reachesFarthest = nullptr;
    const TPackEntry* first = nullptr;
    const TPackEntry* firstWith = nullptr;
    int overlapping = 0;
    for (const TPackEntry* entry : byOffset) {
        // Compares with the earlier entry that ends last, not with the neighbour. For A at 0 to
        // 100, B at 10 to 20 and C at 50 to 70, C does not touch B but lies inside A, so both B
        // and C count. An entry that starts exactly where another ends does not overlap it.
        if (reachesFarthest != nullptr &&
            entry->offset < reachesFarthest->offset + reachesFarthest->size) {
            // Only the first pair is kept for the message; the others are just counted, so a pack
            // gives one warning however many entries overlap.
            if (overlapping++ == 0) {
                first = entry;
                firstWith = reachesFarthest;
            }
        }
        if (reachesFarthest == nullptr ||
            entry->offset + entry->size > reachesFarthest->offset + reachesFarthest->size) {
            reachesFarthest = entry;
        }
    }
    if (overlapping == 0) {
        return;
    }
    // The pair was found in offset order but is named in slot order, the entry with the higher
    // slot first.
    const auto [one, other] =
        std::minmax(first, firstWith, [](auto* a, auto* b) { return a->slot < b->slot; });
    report.warnings.push_back(
        "entries share their data: " + EntryLabel(*other) + " overlaps " + EntryLabel(*one) +
        (overlapping > 1 ? " (" + std::to_string(overlapping) + " entries overlap others)" : "") +
        "; unpacking writes " + std::to_string(written) + " bytes out of a pack of " +
        std::to_string(packSize) + " bytes");
}

/// Entries the player cannot unpack beside its own pack file.
void CheckPackFileName(const TPackContents& contents, TVerifyReport& report) {
    for (const TPackEntry& entry : contents.entries) {
        // An exact match is an error and makes BindPack refuse the pack. A match in other letter
        // case is only a warning, because its effect depends on the file system the player unpacks
        // to, and the pack can still be bound.
        if (entry.name == kPackFileName) {
            report.errors.push_back(EntryLabel(entry) +
                                    ": the player keeps the pack itself under this name and "
                                    "stops unpacking here");
        } else if (EqualIgnoringLetterCase(entry.name, kPackFileName)) {
            report.warnings.push_back(
                EntryLabel(entry) + ": differs only in letter case from \"" + kPackFileName +
                "\", the name the player keeps the pack itself under; where names ignore letter "
                "case, the player stops unpacking here");
        }
    }
}

void CheckDuplicateNames(const TPackContents& contents, TVerifyReport& report) {
    std::map<std::string, int> names;
    for (const TPackEntry& entry : contents.entries) {
        // Testing for exactly 2 gives one warning a name, even if it is packed five times.
        if (++names[entry.name] == 2) {
            report.warnings.push_back("the name \"" + GbkToUtf8(entry.name) +
                                      "\" is packed more than once; the last one wins");
        }
    }
}

/// A record with bytes that are not GBK text shows replacement marks.
void CheckRecordText(const TCatalogueElement& element, TVerifyReport& report) {
    const auto at = FindNonGbkByte(element.record);
    if (!at) {
        return;
    }
    char byte[8];
    // The cast keeps a byte of 0x80 or more from being extended with its sign where char is
    // signed: 0xC4 would otherwise print as 0xFFFFFFC4, cut to fit the buffer.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(element.record[*at]));
    report.warnings.push_back(
        (element.game
             ? GameLabel(static_cast<std::size_t>(element.position), GbkToUtf8(element.game->Name))
             : "catalogue entry " + std::to_string(element.position)) +
        ": byte " + std::to_string(*at) + " of its record (" + byte +
        ") is not GBK text; the player shows a replacement mark there");
}

/// The game's file named in `field`; none, and an error, when the pack lacks it.
const TPackEntry* FindGameFile(const TPackContents& contents, const std::string& label,
                               const char* field, const std::string& name, TVerifyReport& report) {
    // The name is compared as GBK bytes, so a file packed in other letter case counts as missing.
    const TPackEntry* entry = FindEntry(contents, name);
    if (entry == nullptr) {
        report.errors.push_back(label + ": its " + field + " \"" + GbkToUtf8(name) +
                                "\" is not in the pack");
    }
    return entry;
}

void CheckMovie(const TOpenedPack& pack, const TPackContents& contents, const TGameInfo& game,
                const std::string& label, TVerifyReport& report) {
    const TPackEntry* movie = FindGameFile(contents, label, "movie", game.MovieFile, report);
    // The head is limited to the movie's own size, because reading on would take in the bytes of
    // whatever follows it in the pack. A missing movie has already been reported by FindGameFile
    // and is not tested further.
    if (movie != nullptr &&
        !IsFlashMovie(Head(pack.file, pack.where.offset + movie->offset,
                           static_cast<std::size_t>(std::min<std::int64_t>(movie->size, 3))))) {
        report.warnings.push_back(label + ": its movie \"" + GbkToUtf8(game.MovieFile) +
                                  "\" is not a Flash movie (no FWS, CWS or ZWS)");
    }
}

void CheckPicture(const TOpenedPack& pack, const TPackContents& contents, const TGameInfo& game,
                  const std::string& label, TVerifyReport& report) {
    const TPackEntry* picture = FindGameFile(contents, label, "picture", game.PictureFile, report);
    if (picture == nullptr) {
        return;
    }
    const std::string bytes = ReadEntryBytes(pack.file, pack.where, *picture);
    // The span only refers to `bytes`, which has to stay alive while the picture is decoded.
    const TPictureResult thumbnail =
        DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      kThumbnailClip);
    // No bitmap means no thumbnail at all; a bitmap with a problem means part of the picture could
    // be decoded. Both are warnings, so neither keeps a pack from being bound.
    if (!thumbnail.bitmap) {
        report.warnings.push_back(
            label + ": its picture gives no thumbnail: " + thumbnail.problem.value_or(""));
    } else if (thumbnail.problem) {
        report.warnings.push_back(label +
                                  ": its picture is shown only in part: " + *thumbnail.problem);
    }
}

/// Every catalogue element as the player reads it, and every game's movie and picture.
void CheckCatalogue(const TOpenedPack& pack, const TPackContents& contents,
                    const TPackEntry& catalogueEntry, TVerifyReport& report) {
    const std::string catalogue = ReadEntryBytes(pack.file, pack.where, catalogueEntry);
    const std::vector<std::string> list = SplitCatalogue(catalogue);
    int gameCount = 0;
    for (const TCatalogueElement& element : ReadCatalogueElements(list)) {
        // Comes before the test for a fault, so that a faulty record has its text checked as well.
        CheckRecordText(element, report);
        if (element.fault) {
            // Goes on to the next element, so one run reports every faulty record and not just the
            // first.
            report.errors.push_back("catalogue entry " + std::to_string(element.position) + ": " +
                                    *element.fault);
            continue;
        }
        if (!element.game) {
            continue;
        }
        ++gameCount;
        const std::string label =
            GameLabel(static_cast<std::size_t>(element.position), GbkToUtf8(element.game->Name));
        CheckMovie(pack, contents, *element.game, label, report);
        CheckPicture(pack, contents, *element.game, label, report);
    }
    // Both conditions are needed: a list of a single element whose record is faulty has a
    // gameCount of 0 and gets no such warning.
    if (IsSingleGame(list) && gameCount == 1) {
        report.warnings.push_back("one game: the player starts it at once, without a game list");
    }
}

// Works on a pack that is already open, so that BindPack checks the same file it then copies.
// Findings go into the report in order, and BindPack quotes the first error, which is the
// directory's fault if there is one.
TVerifyReport VerifyOpened(const TOpenedPack& pack) {
    TVerifyReport report;
    const TPackContents contents = ReadPackContents(pack.file, pack.where);
    if (contents.walk.fault) {
        report.errors.push_back(contents.walk.fault->Describe());
    }
    // Without a trailer there is no directory to go by, so the remaining checks are skipped. A
    // fault with the trailer present does not end the run: the entries that could be read are
    // still checked.
    if (!contents.walk.hasTrailer) {
        return report;
    }
    CheckPackFileName(contents, report);
    CheckDuplicateNames(contents, report);
    CheckOverlaps(contents, pack.where.size, report);
    const TPackEntry* catalogueEntry = FindEntry(contents, kCatalogueFileName);
    if (catalogueEntry == nullptr) {
        report.errors.push_back("the pack holds no catalogue (filelist.txt)");
        return report;
    }
    CheckCatalogue(pack, contents, *catalogueEntry, report);
    return report;
}

}  // namespace

// A file that cannot be opened as a pack becomes an error in the report, so the caller sees it
// like any other finding. Only the opening is inside the try; an exception thrown during the
// checks themselves still reaches the caller.
TVerifyReport VerifyPack(const std::string& path) {
    std::optional<TOpenedPack> pack;
    try {
        pack.emplace(OpenPack(path));
    } catch (const Error& error) {
        TVerifyReport report;
        report.errors.push_back(error.what());
        return report;
    }
    return VerifyOpened(*pack);
}

std::vector<std::string> ExtractPack(const std::string& path, const std::string& folder) {
    const TOpenedPack pack = OpenPack(path);
    // Comes before the folder is created, so a file that is no pack leaves no empty folder behind.
    const TPackContents contents = ReadSoundContents(pack);
    platform::MakeFolders(folder);
    std::int64_t total = 0;
    for (const TPackEntry& entry : contents.entries) {
        total += entry.size;
    }
    TProgress progress("Extracting to " + folder, total);
    TExtractOptions options;
    options.atomicOutputs = true;
    options.utf8Names = true;
    // The callback holds a reference to `progress`, which therefore has to outlive the extraction.
    options.progress = [&progress](std::int64_t done) { progress.Update(done); };
    return ExtractEntries(pack.file, pack.where, WithTrailingSeparator(folder), options);
}

// Writes the attached pack to a file of its own and leaves the bound player as it is. A player
// that carries no pack is already refused by OpenPack.
TPackSummary UnbindPack(const std::string& executable, const std::string& output) {
    const TOpenedPack pack = OpenPack(executable);
    if (!pack.bound) {
        throw Error("'" + executable + "' is not a bound Kelo player" +
                    (EndsWithTrailer(pack.file, pack.where)
                         ? ": it is a game pack already, to use as it is"
                         : ""));
    }
    TOutputFile out = NewOutput(output, {{pack.file.Id(), "the bound player"}});
    TProgress progress("Unbinding " + output, pack.where.size);
    // Copying fewer bytes than the pack had when it was opened means the file changed in between.
    // The exception comes before Commit, so a shortened pack never takes the output's name.
    if (platform::CopyInSteps(out.Handle(), pack.file, pack.where.offset, pack.where.size,
                              [&](std::int64_t done) { progress.Update(done); }) !=
        pack.where.size) {
        throw ReadError("'" + executable + "' changed while its pack was copied");
    }
    out.Commit();
    return SummarizePack(pack);
}

namespace {

/// Refuses what is not the player as the build left it, saying what it is instead.
void CheckPlayerAsBuilt(const TFile& player) {
    // OpenPack looks for a bound pack right after the recorded image size, so a player can only be
    // bound if its file is exactly that long. Shorter or longer, the pack would not start where it
    // is looked for.
    const std::string& path = player.Path();
    const std::int64_t size = player.Size();
    const std::optional<std::uint64_t> recorded = FindRecordedImageSize(player);
    if (!recorded) {
        throw Error("'" + path + "' " +
                    (EndsWithTrailer(player, {0, size})
                         ? "is a game pack, not the player: name the player first (kelo-pack bind "
                           "PLAYER PACK -o OUTPUT), or leave it out to use the one installed with "
                           "kelo-pack"
                         : "is not a Kelo player: it carries no image-size stamp"));
    }
    const auto image = static_cast<std::int64_t>(*recorded);
    // Has to come before the general size test, which would call a bound player a changed one.
    // With an image of 1,000 bytes, a file of 1,500 with a trailer is already bound; one of 1,500
    // without a trailer, or of 900, was changed; one of 1,000 passes.
    if (image < size && EndsWithTrailer(player, {0, size})) {
        throw Error("'" + path +
                    "' carries a pack already: bind the player as built (leave it out to use the "
                    "one installed with kelo-pack); kelo-pack unbind '" +
                    path + "' -o PACK gives back the pack it carries");
    }
    if (image != size) {
        throw Error("'" + path + "' is " + WithThousands(size) +
                    " bytes long but records an image of " + WithThousands(image) +
                    " bytes: it was changed after the build (stripped?); bind the player as built");
    }
}

}  // namespace

// Both inputs are checked in full before the output is created. The returned size covers player
// and pack together, while the entries and games are those of the pack.
TPackSummary BindPack(const std::string& player, const std::string& pack,
                      const std::string& output) {
    const TFile playerFile = TFile::Open(player, TFile::TMode::Read);
    CheckPlayerAsBuilt(playerFile);
    const std::int64_t playerSize = playerFile.Size();
    const TOpenedPack packed = OpenPack(pack);
    if (packed.bound) {
        throw Error("'" + pack +
                    "' is a bound Kelo player, not a game pack: bind the pack it carries "
                    "(kelo-pack unbind gives it back)");
    }
    // Errors stop the binding; warnings do not and are not passed on to the caller.
    const TVerifyReport report = VerifyOpened(packed);
    if (!report.Sound()) {
        throw Error("'" + pack + "' is not a sound game pack: " + report.errors.front() +
                    (report.errors.size() > 1 ? " (kelo-pack verify lists every fault)" : ""));
    }
    const TFile& packFile = packed.file;
    TOutputFile out =
        NewOutput(output, {{playerFile.Id(), "the player"}, {packFile.Id(), "the pack"}},
                  TOutputFile::TKind::Program);
    // The whole pack file can be taken here because OpenPack found it unbound, so the pack starts
    // at 0 and fills the file.
    const std::int64_t total = playerSize + packFile.Size();
    TProgress progress("Binding " + output, total);
    const std::int64_t copied =
        platform::CopyInSteps(out.Handle(), playerFile, 0, playerSize, {}) +
        platform::CopyInSteps(out.Handle(), packFile, 0, packFile.Size(),
                              [&](std::int64_t done) { progress.Update(playerSize + done); });
    if (copied != total) {
        throw ReadError("the player or the pack changed while they were bound");
    }
    out.Commit();
    // SummarizePack knows only the pack, so the player's bytes are added here. DescribeWritten
    // subtracts them again to show the two parts.
    TPackSummary summary = SummarizePack(packed);
    summary.playerBytes = playerSize;
    summary.bytes += playerSize;
    return summary;
}

// The folder of the tool comes first, so a tool run from a build tree uses the player built with
// it, even if another is installed. The second path is relative to the tool's folder and not to
// the current one.
std::string FindPlayerBeside(const std::string& toolPath) {
    const std::string folder = FolderOf(toolPath);
    const std::string buildTree = folder + "kelo";
    const std::string installed = folder + "../lib/kelo/kelo";
    for (const std::string& player : {buildTree, installed}) {
        // An id is found only for a file that exists, so this serves as the test for existence.
        // Whether it really is a player is left to CheckPlayerAsBuilt.
        if (platform::IdOfTarget(player)) {
            return player;
        }
    }
    throw Error("no player named, and none installed with kelo-pack: looked for '" + buildTree +
                "' and '" + installed + "'; name the player: kelo-pack bind PLAYER PACK -o OUTPUT");
}

// Throws if there is no bitmap at all. If only part of the picture could be decoded, the thumbnail
// is still written and the problem is returned for the caller to show; an empty result means there
// was none.
std::optional<std::string> WriteThumbnail(const std::string& picture, const std::string& output) {
    const TPictureResult result = LoadThumbnail(picture);
    if (!result.bitmap) {
        throw Error("'" + picture + "' gives no thumbnail: " + result.problem.value_or(""));
    }
    std::vector<TInput> inputs;
    if (const auto id = platform::IdOfTarget(picture)) {
        inputs.push_back({*id, "the picture"});
    }
    TOutputFile out = NewOutput(output, inputs);
    // This is a binary PPM: a text header, then the pixels as red, green and blue bytes with no
    // padding between rows. A thumbnail of 2 by 1 gets the header lines "P6", "2 1" and "255",
    // followed by 6 bytes. The pixels are written just as the bitmap holds them, so its layout has
    // to match.
    const std::string header = "P6\n" + std::to_string(result.bitmap->width) + " " +
                               std::to_string(result.bitmap->height) + "\n255\n";
    out.Handle().Write(header.data(), header.size());
    out.Handle().Write(result.bitmap->pixels.data(), result.bitmap->pixels.size());
    out.Commit();
    return result.problem;
}

}  // namespace kelo::packtool
