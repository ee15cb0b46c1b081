// kelo-pack list, verify and extract: a pack, or the pack a bound player carries, read the way the
// player reads it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "bound/image_size.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_writer.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/messages.h"
#include "common/platform.h"
#include "movie/flash_movie.h"
#include "pack/file_pack.h"
#include "pack/pack_reader.h"
#include "picture/picture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/progress.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {

namespace {

std::string SiteOfBoundPlayer(const TOpenedPack& pack) {
    const std::string site = ReadRecordedSiteAddress(pack.file);
    return site.empty() ? Tr("none recorded (a player built before sites were recorded)") : site;
}

/// The entries that neither are the catalogue nor any game's movie or picture: the further files
/// games load by name. The catalogue has no field for them, so which game loads which is known
/// to the manifest only; the pack tells just that some game may.
std::vector<const TPackEntry*> FurtherFiles(const TPackContents& contents,
                                            const std::vector<TGameInfo>& games) {
    // The pointers lead into contents.entries, so the result must not outlive `contents`. Names
    // are compared exactly as packed, so one that differs only in letter case counts as a further
    // file.
    std::vector<const TPackEntry*> further;
    for (const TPackEntry& entry : contents.entries) {
        const bool named =
            entry.name == kCatalogueFileName ||
            std::ranges::any_of(games, [&](const TGameInfo& game) {
                return game.MovieFile == entry.name || game.PictureFile == entry.name;
            });
        if (!named) {
            further.push_back(&entry);
        }
    }
    return further;
}

}  // namespace

std::string DescribePlayerText(const TPlayerTexts& texts, TPlayerText which) {
    // A text has three states here: no record at all means the built-in text, a record that is
    // empty means the text was left out on purpose, and anything else is shown as it stands.
    // Testing only for emptiness would merge the first two.
    const std::optional<std::string>& recorded = texts[which];
    if (!recorded) {
        return TrFormat("Kelo's own ({1})", {texts.Shown(which)});
    }
    if (recorded->empty()) {
        return which == TPlayerText::Banner
                   ? Tr("none (the upgrade sheet shows the site's page alone)")
                   : Tr("none (the status bar shows the site's address alone)");
    }
    return *recorded;
}

namespace {

/// list's line of a text a bound player records.
std::string ListedPlayerText(TPlayerText which, const std::string& described) {
    switch (which) {
        case TPlayerText::Title:
            return TrFormat("Title: {1}", {described});
        case TPlayerText::Status:
            return TrFormat("Status: {1}", {described});
        case TPlayerText::Banner:
            // Banner leaves the switch for the return below, so every path returns a line. With no
            // default label, the compiler can warn when a new TPlayerText has no case.
            break;
    }
    return TrFormat("Banner: {1}", {described});
}

}  // namespace

// A fault of the walk or a missing catalogue does not end the listing with an error here: whatever
// entries the contents hold are shown first, and the fault or the lack is added as a line of its
// own.
std::vector<std::string> ListPack(const std::string& path) {
    const TOpenedPack pack = OpenPack(path);
    const TPackContents contents = ReadSoundContents(pack);
    std::vector<std::string> lines;
    const std::string packSize = std::to_string(pack.where.size);
    lines.push_back(
        pack.bound ? TrFormat("Bound player; its pack starts at byte {1} and is {2} bytes long",
                              {std::to_string(pack.where.offset), packSize})
                   : TrFormat("Game pack of {1} bytes", {packSize}));
    if (pack.bound) {
        lines.push_back(TrFormat("Site: {1}", {SiteOfBoundPlayer(pack)}));
        const TPlayerTexts texts = ReadRecordedPlayerTexts(pack.file);
        for (const TPlayerText which : kPlayerTexts) {
            lines.push_back(ListedPlayerText(which, DescribePlayerText(texts, which)));
        }
    }
    lines.push_back(TrFormat("{1} entries:", {std::to_string(contents.walk.count)}));
    // TRANSLATORS: the heads of the columns "%4d %11lld %11lld  name", each word ending where its
    // column does; a Chinese character takes two columns.
    lines.push_back(std::string("  ") + Tr("slot      offset        size  name"));
    for (const TPackEntry& entry : contents.entries) {
        // The widths are minimums, so the buffer has to fit the longest numbers: 2 + 11 + 1 + 20 +
        // 1 + 20 + 2 characters and the closing zero make 58 of the 64 bytes. The name is appended
        // outside the buffer, so its length does not matter.
        char row[64];
        std::snprintf(row, sizeof row, "  %4d %11lld %11lld  ", entry.slot,
                      static_cast<long long>(entry.offset), static_cast<long long>(entry.size));
        lines.push_back(row + GbkToUtf8(entry.name));
    }
    if (contents.walk.fault) {
        lines.push_back(
            "  " + TrFormat("(the player stops here: {1})", {contents.walk.fault->Describe()}));
    }
    const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName);
    if (catalogue == nullptr) {
        lines.push_back(Tr("No catalogue (filelist.txt)."));
        return lines;
    }
    const std::vector<TGameInfo> games =
        ReadCatalogueGames(ReadEntryBytes(pack.file, pack.where, *catalogue));
    lines.push_back(TrFormat("{1} games:", {std::to_string(games.size())}));
    for (std::size_t i = 0; i < games.size(); ++i) {
        lines.push_back("  " +
                        TrFormat("{1}. {2} (movie {3}, picture {4})",
                                 {std::to_string(i + 1), GbkToUtf8(games[i].Name),
                                  GbkToUtf8(games[i].MovieFile), GbkToUtf8(games[i].PictureFile)}));
    }
    const std::vector<const TPackEntry*> further = FurtherFiles(contents, games);
    if (!further.empty()) {
        lines.push_back(TrFormat("{1} further files, which games may load by name:",
                                 {std::to_string(further.size())}));
        for (const TPackEntry* entry : further) {
            lines.push_back("  " + GbkToUtf8(entry->name));
        }
    }
    return lines;
}

namespace {

// The slot keeps entries of the same name apart in messages, as in: slot 3 "a.swf".
std::string EntryLabel(const TPackEntry& entry) {
    return TrFormat("slot {1} \"{2}\"", {std::to_string(entry.slot), GbkToUtf8(entry.name)});
}

/// Entries whose data share bytes: the player writes each one out whole, so a small pack can
/// unpack into far more than its size.
void CheckOverlaps(const TPackContents& contents, std::int64_t packSize, TVerifyReport& report) {
    // Sorts the entries by offset and sweeps over them, comparing each with the one that reaches
    // farthest so far. With A at 0 to 100, B at 50 to 60 and C at 80 to 110, B and C both start
    // before A's end, so two overlaps are counted. Comparing C with its neighbour B alone would
    // miss the second. A is not counted, and the pair kept for the message is B with A.
    std::vector<const TPackEntry*> byOffset;
    // Sums every entry's full size, so bytes that several entries share count once for each of
    // them. That is the amount unpacking writes, and it can exceed the pack's size.
    std::int64_t written = 0;
    for (const TPackEntry& entry : contents.entries) {
        written += entry.size;
        // An empty entry shares no bytes with others, yet its offset may lie inside another entry,
        // where the sweep would count it as an overlap.
        if (entry.size > 0) {
            byOffset.push_back(&entry);
        }
    }
    // A stable sort keeps entries of equal offset in their order in the pack, so the pair reported
    // does not change from run to run.
    std::ranges::stable_sort(byOffset, {}, &TPackEntry::offset);
    const TPackEntry* reachesFarthest = nullptr;
    const TPackEntry* first = nullptr;
    const TPackEntry* firstWith = nullptr;
    int overlapping = 0;
    for (const TPackEntry* entry : byOffset) {
        // The comparison is strict because entries that merely touch share nothing: after one that
        // ends at 100, the next may start at 100.
        if (reachesFarthest != nullptr &&
            entry->offset < reachesFarthest->offset + reachesFarthest->size) {
            if (overlapping++ == 0) {
                first = entry;
                firstWith = reachesFarthest;
            }
        }
        // An entry that ends inside the farthest one does not replace it; otherwise later entries
        // would be measured against an end that is too early.
        if (reachesFarthest == nullptr ||
            entry->offset + entry->size > reachesFarthest->offset + reachesFarthest->size) {
            reachesFarthest = entry;
        }
    }
    if (overlapping == 0) {
        return;
    }
    // Puts the pair in slot order, whatever the order of their data, so the message says that the
    // later slot overlaps the earlier one. The bindings refer to `first` and `firstWith`, both set
    // once an overlap has been counted.
    const auto [one, other] =
        std::minmax(first, firstWith, [](auto* a, auto* b) { return a->slot < b->slot; });
    const std::string bytesWritten = std::to_string(written);
    const std::string size = std::to_string(packSize);
    report.warnings.push_back(
        overlapping > 1
            ? TrFormat("entries share their data: {1} overlaps {2} ({3} entries overlap others); "
                       "unpacking writes {4} bytes out of a pack of {5} bytes",
                       {EntryLabel(*other), EntryLabel(*one), std::to_string(overlapping),
                        bytesWritten, size})
            : TrFormat("entries share their data: {1} overlaps {2}; unpacking writes {3} bytes "
                       "out of a pack of {4} bytes",
                       {EntryLabel(*other), EntryLabel(*one), bytesWritten, size}));
}

/// Entries the player cannot unpack beside its own pack file.
void CheckPackFileName(const TPackContents& contents, TVerifyReport& report) {
    for (const TPackEntry& entry : contents.entries) {
        // The exact name is tested first and is an error on every system. The looser comparison
        // below would match it too, so it stands in the else branch, where only a difference in
        // letter case is left, and that matters on some file systems only.
        if (entry.name == kPackFileName) {
            report.errors.push_back(
                TrFormat("{1}: the player keeps the pack itself under this "
                         "name and stops unpacking here",
                         {EntryLabel(entry)}));
        } else if (EqualIgnoringLetterCase(entry.name, kPackFileName)) {
            report.warnings.push_back(
                TrFormat("{1}: differs only in letter case from \"{2}\", the name the player "
                         "keeps the pack itself under; where names ignore letter case, the "
                         "player stops unpacking here",
                         {EntryLabel(entry), kPackFileName}));
        }
    }
}

void CheckDuplicateNames(const TPackContents& contents, TVerifyReport& report) {
    std::map<std::string, int> names;
    for (const TPackEntry& entry : contents.entries) {
        // The count passes 2 just once for each name, so a name packed three or more times still
        // gives a single warning.
        if (++names[entry.name] == 2) {
            report.warnings.push_back(
                TrFormat("the name \"{1}\" is packed more than once; the last one wins",
                         {GbkToUtf8(entry.name)}));
        }
    }
}

/// A record with bytes that are not GBK text shows replacement marks.
void CheckRecordText(const TCatalogueElement& element, TVerifyReport& report) {
    // A record gets at most one warning, for the position found here, which counts from 0 within
    // the record.
    const auto at = FindNonGbkByte(element.record);
    if (!at) {
        return;
    }
    char byte[8];
    // The cast matters where char is signed: the byte 0xB0 would otherwise be widened to a
    // negative int and print as 0xFFFFFFB0, too long for this buffer.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(element.record[*at]));
    // The caller runs this check before it looks at the element's fault, so there may be no game
    // to name; the label then falls back to the element's position.
    report.warnings.push_back(TrFormat(
        "{1}: byte {2} of its record ({3}) is not GBK text; the player shows a replacement mark "
        "there",
        {element.game
             ? GameLabel(static_cast<std::size_t>(element.position), GbkToUtf8(element.game->Name))
             : TrFormat("catalogue entry {1}", {std::to_string(element.position)}),
         std::to_string(*at), byte}));
}

/// The game's file named in `field`; none, and an error, when the pack lacks it.
const TPackEntry* FindGameFile(const TPackContents& contents, const std::string& label,
                               const char* field, const std::string& name, TVerifyReport& report) {
    // The error is recorded here, so a caller that gets null has only to stop. `field` is put into
    // the message as it comes, so callers pass a word that is already translated.
    const TPackEntry* entry = FindEntry(contents, name);
    if (entry == nullptr) {
        report.errors.push_back(
            TrFormat("{1}: its {2} \"{3}\" is not in the pack", {label, field, GbkToUtf8(name)}));
    }
    return entry;
}

void CheckMovie(const TOpenedPack& pack, const TPackContents& contents, const TGameInfo& game,
                const std::string& label, TVerifyReport& report) {
    const TPackEntry* movie = FindGameFile(contents, label, Tr("movie"), game.MovieFile, report);
    if (movie == nullptr) {
        return;
    }
    // The movie is examined where it lies, without being read into a string first. An entry's
    // offset counts from the start of the pack, so the pack's own start is added: in a bound
    // player whose pack starts at byte 5000, a movie at offset 200 is found at byte 5200.
    if (const auto fault =
            FlashMovieFaultAt(pack.file, pack.where.offset + movie->offset, movie->size)) {
        report.errors.push_back(TrFormat("{1}: its movie \"{2}\" cannot be played: {3}",
                                         {label, GbkToUtf8(game.MovieFile), *fault}));
    }
}

void CheckPicture(const TOpenedPack& pack, const TPackContents& contents, const TGameInfo& game,
                  const std::string& label, TVerifyReport& report) {
    const TPackEntry* picture =
        FindGameFile(contents, label, Tr("picture"), game.PictureFile, report);
    if (picture == nullptr) {
        return;
    }
    const std::string bytes = ReadEntryBytes(pack.file, pack.where, *picture);
    // The span only views `bytes`, which therefore has to stay alive until decoding ends.
    const TPictureResult thumbnail =
        DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      kThumbnailClip);
    // Two results are told apart here: no bitmap means the game has no thumbnail at all, an error,
    // while a bitmap that comes with a problem is a picture decoded in part, a warning only.
    if (!thumbnail.bitmap) {
        report.errors.push_back(
            TrFormat("{1}: its picture \"{2}\" gives no thumbnail, the "
                     "player's decoder cannot read it: {3}",
                     {label, GbkToUtf8(game.PictureFile), thumbnail.problem.value_or("")}));
    } else if (thumbnail.problem) {
        report.warnings.push_back(
            TrFormat("{1}: its picture is shown only in part: {2}", {label, *thumbnail.problem}));
    }
}

/// Every catalogue element as the player reads it, and every game's movie and picture.
void CheckCatalogue(const TOpenedPack& pack, const TPackContents& contents,
                    const TPackEntry& catalogueEntry, TVerifyReport& report) {
    // The size is judged before the entry is read, so a catalogue that is refused for its size is
    // never loaded. Returning here also skips the search for further files: with no games known,
    // every movie and picture would be taken for one.
    if (const auto fault = CatalogueBytesFault(catalogueEntry.size)) {
        report.errors.push_back(TrFormat("{1}, and refuses the pack", {*fault}));
        return;
    }
    const std::string catalogue = ReadEntryBytes(pack.file, pack.where, catalogueEntry);
    const std::vector<std::string> list = SplitCatalogue(catalogue);
    std::vector<TGameInfo> games;
    std::int64_t leftOut = 0;
    for (const TCatalogueElement& element : ReadCatalogueElements(list)) {
        // Only elements that gave a game fill `games`, so faulty ones use up none of the limit.
        // Once it is full, the remaining games are counted but neither their texts nor their files
        // are checked.
        if (games.size() == static_cast<std::size_t>(kMaxListedGames)) {
            // Past the list's end the player only counts the games, as ReadListedGames does.
            if (element.fault) {
                // This ends the loop only; the notes below are still made, with the games counted
                // up to this fault.
                break;
            }
            leftOut += element.game ? 1 : 0;
            continue;
        }
        CheckRecordText(element, report);
        if (element.fault) {
            report.errors.push_back(TrFormat("catalogue entry {1}: {2}",
                                             {std::to_string(element.position), *element.fault}));
            // One faulty element does not stop the check, so a single run reports the faults of
            // all elements up to the limit.
            continue;
        }
        if (!element.game) {
            continue;
        }
        // The game is kept before its files are checked. A game with a bad movie thus still counts
        // towards the limit, and its picture is not reported below as a file that no game names.
        games.push_back(*element.game);
        const std::string label =
            GameLabel(static_cast<std::size_t>(element.position), GbkToUtf8(element.game->Name));
        if (const auto why = GameTextFault(*element.game)) {
            report.errors.push_back(TrFormat("{1}, {2}", {label, *why}));
        }
        CheckMovie(pack, contents, *element.game, label, report);
        CheckPicture(pack, contents, *element.game, label, report);
    }
    // The note is made from the whole number of games: with the list full and three more counted
    // after it, the total is the limit plus three.
    if (const auto note = GamesLeftOut(static_cast<std::int64_t>(games.size()) + leftOut)) {
        report.warnings.push_back(*note);
    }
    // The size is asked for as well because the list alone does not show whether its element could
    // be read; if that element was faulty, `games` is empty and this warning stays away.
    if (IsSingleGame(list) && games.size() == 1) {
        report.warnings.push_back(
            Tr("one game: the player starts it at once, without a game list"));
    }
    for (const TPackEntry* entry : FurtherFiles(contents, games)) {
        report.warnings.push_back(
            TrFormat("{1}: no game of the catalogue names it; the player unpacks it beside the "
                     "games, for a game that loads it by name (a manifest's file: line), and "
                     "otherwise it only makes the pack bigger",
                     {EntryLabel(*entry)}));
    }
}

}  // namespace

// Faults found in the pack are collected in the report, so one run can show many of them. The
// order of the checks matters, because RequireSound quotes the first error: a fault of the walk
// comes before one of a name, and that before one of the catalogue.
TVerifyReport VerifyOpened(const TOpenedPack& pack) {
    TVerifyReport report;
    const TPackContents contents = ReadPackContents(pack.file, pack.where);
    if (contents.walk.fault) {
        report.errors.push_back(contents.walk.fault->Describe());
    }
    // Without a trailer the report holds at most the fault of the walk. With one, the entries that
    // were read are still checked, even if the walk ended in a fault.
    if (!contents.walk.hasTrailer) {
        return report;
    }
    CheckPackFileName(contents, report);
    CheckDuplicateNames(contents, report);
    CheckOverlaps(contents, pack.where.size, report);
    const TPackEntry* catalogueEntry = FindEntry(contents, kCatalogueFileName);
    if (catalogueEntry == nullptr) {
        report.errors.push_back(Tr("the pack holds no catalogue (filelist.txt)"));
        return report;
    }
    CheckCatalogue(pack, contents, *catalogueEntry, report);
    return report;
}

// Runs the complete verification and turns its first error into an exception, with `what` in
// front. The use of front() relies on a report that is not sound holding at least one error.
void RequireSound(const TOpenedPack& pack, const std::string& what) {
    const TVerifyReport report = VerifyOpened(pack);
    if (!report.Sound()) {
        throw Error(report.errors.size() > 1
                        ? TrFormat("{1}: {2} (kelo-pack verify lists every fault)",
                                   {what, report.errors.front()})
                        : TrFormat("{1}: {2}", {what, report.errors.front()}));
    }
}

TVerifyReport VerifyPack(const std::string& path) {
    // Declared outside the try block so that only the opening is guarded. A pack that cannot be
    // opened becomes a report with that one error, while an Error raised later, during the checks,
    // goes on to the caller.
    std::optional<TOpenedPack> pack;
    try {
        pack.emplace(OpenPack(path));
    } catch (const Error& error) {
        TVerifyReport report;
        report.errors.push_back(error.what());
        return report;
    }
    TVerifyReport report = VerifyOpened(*pack);
    // Only a bound player carries these records, so for a plain pack both fields keep the values
    // they were constructed with.
    if (pack->bound) {
        report.site = SiteOfBoundPlayer(*pack);
        report.texts = ReadRecordedPlayerTexts(pack->file);
    }
    return report;
}

namespace {

/// The path of every file the pack unpacks to in `folder`, once the whole pack is known to
/// unpack: every slot readable, every name plain in UTF-8 too, no output onto the pack itself
/// or onto what no output may replace, and `folder` empty unless `force`. Raises kelo::Error
/// before anything is written.
std::vector<std::string> PlanExtraction(const TOpenedPack& pack, const TPackContents& contents,
                                        const std::string& folder, bool force) {
    // Listing goes on after such a fault, but extraction refuses it, since it would leave an
    // incomplete set of files in the folder.
    if (contents.walk.fault) {
        throw Error(TrFormat("{1}{2}; nothing was extracted",
                             {AboutPack(pack.file), contents.walk.fault->Describe()}));
    }
    if (!force && !platform::ListFolder(folder).empty()) {
        throw Error(
            TrFormat("the folder '{1}' is not empty: extract into a new or empty folder, "
                     "or give --force to replace its files of the pack's names (other "
                     "files stay); nothing was extracted",
                     {folder}));
    }
    std::vector<std::string> paths;
    for (const TPackEntry& entry : contents.entries) {
        // The name is judged in UTF-8 because that is how the file will be named. In GBK the
        // second byte of a character can equal a backslash, so the two forms need not give the
        // same answer.
        const std::string name = GbkToUtf8(entry.name);
        const std::string path = WithTrailingSeparator(folder) + name;
        // The tests run from the name to the file system and the first reason stands, so a path is
        // not looked up when its name has already been refused.
        std::optional<std::string> why = PlainFileNameFault(name);
        // Identities are compared, not spellings, so the pack is recognised when it is reached by
        // another path too. A path where nothing exists has no identity and never matches.
        if (!why && platform::IdOfPath(path) == pack.file.Id()) {
            why = Tr("that is the pack file itself");
        }
        if (!why) {
            why = OutputPathFault(path);
        }
        if (why) {
            throw Error(TrFormat("{1}{2}: cannot write '{3}': {4}; nothing was extracted",
                                 {AboutPack(pack.file), EntryLabel(entry), path, *why}));
        }
        paths.push_back(path);
    }
    return paths;
}

/// What an extraction changed, to take back exactly that when it fails part-way: the files it
/// put in place (what stood at their names before is known by its identity) and the folders it
/// made.
class TExtractionUndo {
  public:
    // Has to run before extraction creates anything, since it records the state to return to: the
    // identity at each output path, and each level of the folder that does not exist yet.
    TExtractionUndo(const std::string& folder, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            files_.emplace_back(path, platform::IdOfPath(path));
        }
        // Climbs from the target to the first level that exists. For /a/b/c/ where only /a exists,
        // it records /a/b/c, then /a/b, and stops at /a.
        for (std::string level = folder;; level = FolderOf(level)) {
            // Trailing separators are dropped so that each step up starts from a plain folder
            // name. The length test keeps the root from shrinking to an empty string.
            while (level.size() > 1 && level.back() == platform::kPathSeparator) {
                level.pop_back();
            }
            if (level.empty() || platform::IdOfPath(level)) {
                break;
            }
            newFolders_.push_back(level);
        }
    }

    void Undo() const {
        for (const auto& [path, before] : files_) {
            // A file is removed only if its identity differs from the one recorded, so outputs not
            // reached yet keep what stood there. This depends on outputs arriving as new files:
            // one rewritten in place would keep its identity and pass as untouched. A path listed
            // twice, for a name packed twice, is gone by its second turn and is skipped.
            if (const auto now = platform::IdOfPath(path); now && now != before) {
                platform::RemoveFile(path);
            }
        }
        // The files have to go first, and the inner folders before the outer ones, because a
        // folder can be removed only once it is empty.
        for (const std::string& level : newFolders_) {  // the deepest first
            platform::RemoveEmptyFolder(level);
        }
    }

  private:
    // An empty identity means that nothing stood at the path before, so any file found there later
    // counts as put there by the extraction.
    std::vector<std::pair<std::string, std::optional<platform::TFileId>>> files_;
    std::vector<std::string> newFolders_;
};

}  // namespace

std::vector<std::string> ExtractPack(const std::string& path, const std::string& folder,
                                     bool force) {
    const TOpenedPack pack = OpenPack(path);
    const TPackContents contents = ReadSoundContents(pack);
    const std::string destination = WithTrailingSeparator(folder);
    // The plan is worked out before the undo is built, and both before the first folder is made,
    // so a refusal leaves the disk as it was. It stands outside the try block so that the handler
    // can reach it.
    const TExtractionUndo undo(destination, PlanExtraction(pack, contents, folder, force));
    std::int64_t total = 0;
    for (const TPackEntry& entry : contents.entries) {
        total += entry.size;
    }
    // Declared before the options and outside the try block because the callback holds a reference
    // to it and is called while entries are written. If all entries are empty the total is 0, and
    // Update then shows nothing.
    TProgress progress(TrFormat("Extracting to {1}", {folder}), total);
    TExtractOptions options;
    options.atomicOutputs = true;
    // The plan checked UTF-8 paths and the undo recorded them, so the files must be written under
    // the same names; otherwise neither would speak of the files actually made.
    options.utf8Names = true;
    options.progress = [&progress](std::int64_t done) { progress.Update(done); };
    try {
        // Inside the try block, so that folders are taken back too when only some of the levels
        // could be made.
        platform::MakeFolders(folder);
        return ExtractEntries(pack.file, pack.where, destination, options);
    } catch (const Error&) {
        undo.Undo();
        // Passes on the same exception, so the caller learns why the extraction failed, after the
        // folder has been put in order.
        throw;
    }
}

}  // namespace kelo::packtool
