/*
 * Common ground for the pack commands: it refuses outputs that are also inputs, reads and counts a
 * pack's contents, words the result for the user and keeps a private folder for temporary work.
 * Writing runs from WriteWhole through NewOutput, whose input check comes before any output file
 * object exists. SummarizePack fills the counts that DescribeWritten later prints. TWorkFolder
 * ties its folder to an object's lifetime, claiming it in the constructor and emptying it in the
 * destructor.
 */
#include "tools/kelo_pack/shared.h"

#include <cerrno>
#include <span>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/run_folder.h"
#include "picture/picture.h"

namespace kelo::packtool {
namespace {

/// `output`, unless it is one of the inputs under whatever name or link it is given.
std::string OutputThatIsNoInput(std::string output, const std::vector<TInput>& inputs) {
    // The output is looked up in two ways, and a match of either identity with an input is enough
    // to refuse it.
    for (const auto& id : {platform::IdOfPath(output), platform::IdOfTarget(output)}) {
        for (const TInput& input : inputs) {
            if (id == input.id) {
                throw Error(
                    TrFormat("the output '{1}' is an input ({2}): writing it would "
                             "destroy it; choose another output",
                             {output, input.what}));
            }
        }
    }
    return output;
}

/// `count` said by the pattern `one` ("{1} game") or `many` ("{1} games").
std::string Counted(std::int64_t count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so 0 gives "0 games". Callers pass patterns already
    // translated by Tr.
    return Format(count == 1 ? one : many, {WithThousands(count)});
}

}  // namespace

TOutputFile NewOutput(const std::string& path, const std::vector<TInput>& inputs,
                      TOutputFile::TKind kind) {
    // The check runs while the argument is built, so a refused output throws before TOutputFile is
    // constructed.
    return TOutputFile(OutputThatIsNoInput(path, inputs), kind);
}

std::string WithThousands(std::int64_t count) {
    const std::string digits = std::to_string(count);
    const std::size_t first = count < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, first);
    for (std::size_t at = first; at < digits.size(); ++at) {
        // A comma goes in where the digits left are a multiple of three: in "38711" that is at
        // index 2, with 3 left, giving "38,711". The test against `first` keeps "711" and "-711"
        // from getting a comma before their first digit.
        if (at > first && (digits.size() - at) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[at];
    }
    return grouped;
}

std::string DescribeWritten(const std::string& output, const TPackSummary& summary) {
    const std::string games = Counted(summary.games, Tr("{1} game"), Tr("{1} games"));
    const std::string entries = Counted(summary.entries, Tr("{1} entry"), Tr("{1} entries"));
    const std::string bytes = Counted(summary.bytes, Tr("{1} byte"), Tr("{1} bytes"));
    // `bytes` counts the player too, so the pack's share is the difference: 1,500 in all with a
    // player of 1,000 shows a pack of 500.
    if (summary.playerBytes > 0) {
        return TrFormat("{1}: {2}, {3}, {4} (player {5} + pack {6})",
                        {output, games, entries, bytes, WithThousands(summary.playerBytes),
                         WithThousands(summary.bytes - summary.playerBytes)});
    }
    return TrFormat("{1}: {2}, {3}, {4}", {output, games, entries, bytes});
}

std::string Head(const platform::TFile& file, std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    // Cut to what was read, so a file that ends early gives a shorter string without zero padding.
    bytes.resize(file.ReadAt(offset, bytes.data(), count));
    return bytes;
}

bool IsPicture(std::string_view head) {
    return PictureKindOf(std::span(reinterpret_cast<const std::uint8_t*>(head.data()),
                                   head.size())) != TPictureKind::Unknown;
}

TPackContents ReadSoundContents(const TOpenedPack& pack) {
    TPackContents contents = ReadPackContents(pack.file, pack.where);
    // `fault` is dereferenced unchecked below: ReadPackContents must set it whenever it finds no
    // trailer.
    if (!contents.walk.hasTrailer) {
        throw Error(TrFormat("'{1}' is not a game pack: {2}",
                             {pack.file.Path(), contents.walk.fault->Describe()}));
    }
    return contents;
}

TPackSummary SummarizePack(const TOpenedPack& pack) {
    const TPackContents contents = ReadPackContents(pack.file, pack.where);
    TPackSummary summary;
    summary.entries = static_cast<std::int64_t>(contents.entries.size());
    summary.bytes = pack.where.size;
    // Without a catalogue entry, `games` keeps its initial value and the summary is still
    // returned.
    if (const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName)) {
        summary.games = CountListedGames(ReadEntryBytes(pack.file, pack.where, *catalogue));
    }
    return summary;
}

void WriteWhole(const std::string& path, const std::string& bytes, TOutputFile::TKind kind,
                const std::vector<TInput>& inputs) {
    TOutputFile out = NewOutput(path, inputs, kind);
    out.Handle().Write(bytes.data(), bytes.size());
    // Comes last, so a write that throws never commits.
    out.Commit();
}

TWorkFolder::TWorkFolder() {
    RemoveDeadRunFolders(GetTempDir());
    for (int attempt = 0;; ++attempt) {
        path_ = GetTempDir() + MakeRunFolderName() + platform::kPathSeparator;
        try {
            lock_ = CreateRunFolder(path_);
            return;
        } catch (const CreateError& error) {
            // Only a name already taken is worth another try with a new one; other errors, and the
            // hundredth collision, go to the caller.
            if (error.SystemCode() != EEXIST || attempt == 99) {
                throw;
            }
        }
    }
}

TWorkFolder::~TWorkFolder() {
    // A program given this folder for its temporary one may have left a run folder of its own
    // here, ended before it could take it away or while it did; such programs have ended by now.
    RemoveDeadRunFolders(path_, TUnmarkedRunFolders::AreDead);
    // The folders this program made here (the player's screens of the games) go whole.
    for (const platform::TFolderEntry& entry : platform::ListFolder(path_)) {
        if (entry.type == platform::TFolderEntry::TType::Folder && !IsRunFolderName(entry.name)) {
            platform::RemoveFolderTree(path_ + entry.name);
        }
    }
    // `lock_` is still held here, since members are destroyed after the destructor's body.
    CleanRunFolder(path_);
}

}  // namespace kelo::packtool
