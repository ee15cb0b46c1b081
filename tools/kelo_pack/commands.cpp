#include "tools/kelo_pack/commands.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "app/image_size.h"
#include "app/run_folder.h"
#include "catalogue/catalogue.h"
#include "catalogue/picture.h"
#include "common/error.h"
#include "common/gbk.h"
#include "common/platform.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "pack/pack_writer.h"
#include "tools/kelo_pack/manifest.h"
#include "tools/kelo_pack/progress.h"

namespace kelo::packtool {
namespace {

using platform::File;
namespace fs = std::filesystem;

/// A pack, or the pack a bound player carries.
struct OpenedPack {
    File file;
    TPackLocation where;
    bool bound = false;
};

bool LooksLikeExecutable(const File& file) {
    char magic[4] = {};
    const std::size_t got = file.ReadAt(0, magic, sizeof magic);
    return (got == 4 && std::memcmp(magic,
                                    "\x7F"
                                    "ELF",
                                    4) == 0) ||
           (got >= 2 && std::memcmp(magic, "MZ", 2) == 0);
}

OpenedPack OpenPack(const std::string& path) {
    File file = File::Open(path, File::Mode::Read);
    const std::int64_t size = file.Size();
    if (!LooksLikeExecutable(file)) {
        return {std::move(file), {0, size}, false};
    }
    const auto image = static_cast<std::int64_t>(ReadRecordedImageSize(path));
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

TPackContents ReadSoundContents(const OpenedPack& pack) {
    TPackContents contents = ReadPackContents(pack.file, pack.where);
    if (!contents.hasTrailer) {
        throw Error("'" + pack.file.Path() + "' is not a game pack: " + contents.fault);
    }
    return contents;
}

const TPackEntry* FindEntry(const TPackContents& contents, std::string_view name) {
    const TPackEntry* found = nullptr;
    for (const TPackEntry& entry : contents.entries) {
        if (entry.name == name) {
            found = &entry;  // the last one of a name is the one that stays
        }
    }
    return found;
}

bool IsFlashMovie(std::string_view head) {
    return head.size() >= 3 &&
           (head.starts_with("FWS") || head.starts_with("CWS") || head.starts_with("ZWS"));
}

bool IsJpegOrGif(std::string_view head) {
    return head.size() >= 2 && (head.starts_with("\xFF\xD8") || head.starts_with("GI"));
}

std::string Head(const File& file, std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(file.ReadAt(offset, bytes.data(), count));
    return bytes;
}

/// Writes to `path` through a temporary name, so a failure leaves no half-written file.
class TOutputFile {
  public:
    explicit TOutputFile(std::string path)
        : path_(std::move(path)),
          partial_(path_ + ".part"),
          file_(File::Open(partial_, File::Mode::CreateReplace)) {}
    ~TOutputFile() {
        if (!committed_) {
            file_.Close();
            platform::RemoveFile(partial_);
        }
    }
    File& file() { return file_; }
    const std::string& partialPath() const { return partial_; }
    void Commit() {
        file_.Close();
        fs::rename(partial_, path_);
        committed_ = true;
    }

  private:
    std::string path_;
    std::string partial_;
    File file_;
    bool committed_ = false;
};

std::string GameLabel(std::size_t index, const std::string& gbkName) {
    return "game " + std::to_string(index + 1) + " \"" + GbkToUtf8(gbkName) + "\"";
}

}  // namespace

void CreatePack(const TCreateOptions& options) {
    if (options.manifest.empty() == options.catalogue.empty()) {
        throw Error("give either a manifest or a ready catalogue (--catalogue)");
    }
    std::string catalogue;
    std::vector<TCatalogueGame> games;
    const std::string& source = options.manifest.empty() ? options.catalogue : options.manifest;
    if (!options.manifest.empty()) {
        games = ToCatalogueGames(ParseManifest(ReadTextFile(options.manifest), options.manifest));
        catalogue = BuildCatalogue(games);
    } else {
        catalogue = ReadTextFile(options.catalogue);
        try {
            games = ReadCatalogueGames(catalogue);
        } catch (const IndexError& error) {
            throw Error("'" + options.catalogue + "': " + error.what());
        }
        CheckCatalogueGames(games);
    }
    const std::size_t entries = 1 + 2 * games.size();
    if (entries > static_cast<std::size_t>(kMaxEntries)) {
        throw Error("the pack would hold " + std::to_string(entries) +
                    " entries (the catalogue and two files for each of " +
                    std::to_string(games.size()) + " games); a pack holds at most 51, so 25 games");
    }

    std::string folder = options.folder.empty() ? FolderOf(source) : options.folder;
    if (!folder.empty() && folder.back() != platform::kPathSeparator) {
        folder += platform::kPathSeparator;
    }
    struct Input {
        std::string name;  // GBK, as packed
        std::string path;
        std::int64_t size;
    };
    std::vector<Input> inputs;
    std::int64_t total = static_cast<std::int64_t>(catalogue.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        for (const auto& [field, name] :
             {std::pair{"movie", &games[i].movie}, {"picture", &games[i].picture}}) {
            const std::string label = GameLabel(i, games[i].name) + ", field " + field;
            const std::string path = folder + GbkToUtf8(*name);
            std::optional<File> file;
            try {
                file.emplace(File::Open(path, File::Mode::Read));
            } catch (const OpenError& error) {
                throw Error(label + ": " + error.what());
            }
            const std::string head = Head(*file, 0, 3);
            if (std::strcmp(field, "movie") == 0 && !IsFlashMovie(head)) {
                throw Error(label + ": '" + path +
                            "' is not a Flash movie (it does not begin with "
                            "FWS, CWS or ZWS)");
            }
            if (std::strcmp(field, "picture") == 0 && !IsJpegOrGif(head)) {
                throw Error(label + ": '" + path + "' is neither a JPEG nor a GIF picture");
            }
            inputs.push_back({*name, path, file->Size()});
            total += inputs.back().size;
        }
    }

    TOutputFile output(options.output);
    output.file().Close();  // the writer makes the file itself, under the temporary name
    TPackWriter writer(output.partialPath());
    TProgress progress("Packing " + options.output, total);
    writer.AddBytes(kCatalogueFileName, catalogue);
    std::int64_t done = static_cast<std::int64_t>(catalogue.size());
    for (const Input& input : inputs) {
        writer.AddFile(input.name, input.path,
                       [&](std::int64_t copied) { progress.Update(done + copied); });
        done += input.size;
    }
    writer.Finish();
    output.Commit();
}

std::vector<std::string> ListPack(const std::string& path) {
    const OpenedPack pack = OpenPack(path);
    const TPackContents contents = ReadSoundContents(pack);
    std::vector<std::string> lines;
    lines.push_back(pack.bound ? "Bound player; its pack starts at byte " +
                                     std::to_string(pack.where.offset) + " and is " +
                                     std::to_string(pack.where.size) + " bytes long"
                               : "Game pack of " + std::to_string(pack.where.size) + " bytes");
    lines.push_back(std::to_string(contents.count) + " entries:");
    lines.push_back("  slot      offset        size  name");
    for (const TPackEntry& entry : contents.entries) {
        char row[64];
        std::snprintf(row, sizeof row, "  %4d %11lld %11lld  ", entry.slot,
                      static_cast<long long>(entry.offset), static_cast<long long>(entry.size));
        lines.push_back(row + GbkToUtf8(entry.name));
    }
    if (!contents.fault.empty()) {
        lines.push_back("  (the player stops here: " + contents.fault + ")");
    }
    const TPackEntry* catalogue = FindEntry(contents, kCatalogueFileName);
    if (catalogue == nullptr) {
        lines.push_back("No catalogue (filelist.txt).");
        return lines;
    }
    const std::vector<TCatalogueGame> games =
        ReadCatalogueGames(ReadEntryBytes(pack.file, pack.where, *catalogue));
    lines.push_back(std::to_string(games.size()) + " games:");
    for (std::size_t i = 0; i < games.size(); ++i) {
        lines.push_back("  " + std::to_string(i + 1) + ". " + GbkToUtf8(games[i].name) +
                        " (movie " + GbkToUtf8(games[i].movie) + ", picture " +
                        GbkToUtf8(games[i].picture) + ")");
    }
    return lines;
}

TVerifyReport VerifyPack(const std::string& path) {
    TVerifyReport report;
    std::optional<OpenedPack> pack;
    try {
        pack.emplace(OpenPack(path));
    } catch (const Error& error) {
        report.errors.push_back(error.what());
        return report;
    }
    const TPackContents contents = ReadPackContents(pack->file, pack->where);
    if (!contents.fault.empty()) {
        report.errors.push_back(contents.fault);
    }
    if (!contents.hasTrailer) {
        return report;
    }
    std::map<std::string, int> names;
    for (const TPackEntry& entry : contents.entries) {
        if (++names[entry.name] == 2) {
            report.warnings.push_back("the name \"" + GbkToUtf8(entry.name) +
                                      "\" is packed more than once; the last one wins");
        }
    }
    const TPackEntry* catalogueEntry = FindEntry(contents, kCatalogueFileName);
    if (catalogueEntry == nullptr) {
        report.errors.push_back("the pack holds no catalogue (filelist.txt)");
        return report;
    }
    const std::string catalogue = ReadEntryBytes(pack->file, pack->where, *catalogueEntry);
    const std::vector<std::string> list = SplitString(catalogue, kRecordSeparator);
    int gameCount = 0;
    for (const TCatalogueElement& element : ReadCatalogueElements(list)) {
        if (!element.fault.empty()) {
            report.errors.push_back("catalogue entry " + std::to_string(element.position) + ": " +
                                    element.fault);
            continue;
        }
        if (!element.game) {
            continue;
        }
        const TGameInfo& game = *element.game;
        const auto i = static_cast<std::size_t>(element.position);
        ++gameCount;
        const std::string label = GameLabel(i, game.Name);
        const TPackEntry* movie = FindEntry(contents, game.MovieFile);
        if (movie == nullptr) {
            report.errors.push_back(label + ": its movie \"" + GbkToUtf8(game.MovieFile) +
                                    "\" is not in the pack");
        } else if (!IsFlashMovie(
                       Head(pack->file, pack->where.offset + movie->offset,
                            static_cast<std::size_t>(std::min<std::int64_t>(movie->size, 3))))) {
            report.warnings.push_back(label + ": its movie \"" + GbkToUtf8(game.MovieFile) +
                                      "\" is not a Flash movie (no FWS, CWS or ZWS)");
        }
        const TPackEntry* picture = FindEntry(contents, game.PictureFile);
        if (picture == nullptr) {
            report.errors.push_back(label + ": its picture \"" + GbkToUtf8(game.PictureFile) +
                                    "\" is not in the pack");
            continue;
        }
        const std::string bytes = ReadEntryBytes(pack->file, pack->where, *picture);
        const TPictureResult thumbnail = DecodePicture(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            kThumbnailClip);
        if (!thumbnail.bitmap) {
            report.warnings.push_back(label +
                                      ": its picture gives no thumbnail: " + thumbnail.problem);
        } else if (!thumbnail.problem.empty()) {
            report.warnings.push_back(label +
                                      ": its picture is shown only in part: " + thumbnail.problem);
        }
    }
    if (list.size() == 2 && gameCount == 1) {
        report.warnings.push_back("one game: the player starts it at once, without a game list");
    }
    return report;
}

std::vector<std::string> ExtractPack(const std::string& path, const std::string& folder) {
    const OpenedPack pack = OpenPack(path);
    const TPackContents contents = ReadSoundContents(pack);
    fs::create_directories(folder);
    std::string destination = folder;
    if (destination.back() != platform::kPathSeparator) {
        destination += platform::kPathSeparator;
    }
    std::int64_t total = 0;
    for (const TPackEntry& entry : contents.entries) {
        total += entry.size;
    }
    TProgress progress("Extracting to " + folder, total);
    std::vector<std::string> written;
    std::int64_t done = 0;
    for (const TPackEntry& entry : contents.entries) {
        const std::string name = GbkToUtf8(entry.name);
        if (const std::string why = PlainFileNameFault(name); !why.empty()) {
            throw Error("slot " + std::to_string(entry.slot) + ": " + why);
        }
        File out = File::Open(destination + name, File::Mode::CreateReplace);
        if (platform::CopyInSteps(out, pack.file, pack.where.offset + entry.offset, entry.size,
                                  [&](std::int64_t copied) { progress.Update(done + copied); }) !=
            entry.size) {
            throw ReadError("'" + path + "' ended inside the entry \"" + name + "\"");
        }
        done += entry.size;
        written.push_back(name);
    }
    if (!contents.fault.empty()) {
        throw Error("the player stops unpacking here: " + contents.fault);
    }
    return written;
}

void UnbindPack(const std::string& executable, const std::string& output) {
    const OpenedPack pack = OpenPack(executable);
    if (!pack.bound) {
        throw Error("'" + executable + "' is not a bound Kelo player");
    }
    TOutputFile out(output);
    TProgress progress("Unbinding " + output, pack.where.size);
    if (platform::CopyInSteps(out.file(), pack.file, pack.where.offset, pack.where.size,
                              [&](std::int64_t done) { progress.Update(done); }) !=
        pack.where.size) {
        throw ReadError("'" + executable + "' changed while its pack was copied");
    }
    out.Commit();
}

void BindPack(const std::string& player, const std::string& pack, const std::string& output) {
    const File playerFile = File::Open(player, File::Mode::Read);
    const std::int64_t playerSize = playerFile.Size();
    const auto recorded = static_cast<std::int64_t>(ReadRecordedImageSize(player));
    if (recorded != playerSize) {
        throw Error("'" + player + "' is " + std::to_string(playerSize) +
                    " bytes long but records an image of " + std::to_string(recorded) +
                    " bytes: it was changed after the build (stripped?) or carries a pack already");
    }
    const File packFile = File::Open(pack, File::Mode::Read);
    const TPackContents contents = ReadPackContents(packFile, {0, packFile.Size()});
    if (!contents.fault.empty()) {
        throw Error("'" + pack + "' is not a sound game pack: " + contents.fault);
    }
    const auto outputId = platform::IdOfPath(output);
    if (outputId && (*outputId == playerFile.Id() || *outputId == packFile.Id())) {
        throw Error("the output '" + output + "' must differ from the player and the pack");
    }
    TOutputFile out(output);
    const std::int64_t total = playerSize + packFile.Size();
    TProgress progress("Binding " + output, total);
    const std::int64_t copied =
        platform::CopyInSteps(out.file(), playerFile, 0, playerSize, {}) +
        platform::CopyInSteps(out.file(), packFile, 0, packFile.Size(),
                              [&](std::int64_t done) { progress.Update(playerSize + done); });
    if (copied != total) {
        throw ReadError("the player or the pack changed while they were bound");
    }
    platform::MakeExecutable(out.partialPath());
    out.Commit();
}

void WriteThumbnail(const std::string& picture, const std::string& output, std::string& warning) {
    const TPictureResult result = LoadThumbnail(picture);
    if (!result.bitmap) {
        throw Error("'" + picture + "' gives no thumbnail: " + result.problem);
    }
    warning = result.problem;
    TOutputFile out(output);
    const std::string header = "P6\n" + std::to_string(result.bitmap->width) + " " +
                               std::to_string(result.bitmap->height) + "\n255\n";
    out.file().Write(header.data(), header.size());
    out.file().Write(result.bitmap->pixels.data(), result.bitmap->pixels.size());
    out.Commit();
}

}  // namespace kelo::packtool
