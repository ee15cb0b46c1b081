#include "app/start_up.h"

#include <algorithm>
#include <array>
#include <span>

#include "bound/image_size.h"
#include "bound/payload.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/messages.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "movie/flash_movie.h"
#include "pack/file_pack.h"

namespace kelo {

namespace {

constexpr char kMovieSuffix[] = ".swf";

bool EndsWithMovieSuffix(const std::string& name) {
    const std::string_view suffix = kMovieSuffix;
    return name.size() >= suffix.size() &&
           EqualIgnoringLetterCase(std::string_view(name).substr(name.size() - suffix.size()),
                                   suffix);
}

std::string FileNameOf(const std::string& path) {
    return path.substr(FolderOf(path).size());
}

}  // namespace

TStartupSource TStartupSource::ThisProgram() {
    return {platform::ExecutablePath(), OwnImageSize(), MakeRunFolderName};
}

TStartupSource TStartupSource::OpenedFile(std::string path) {
    TStartupSource source = ThisProgram();
    source.kind = EndsWithMovieSuffix(path) ? TKind::OpenedMovie : TKind::OpenedPack;
    source.openedFile = std::move(path);
    return source;
}

TRunState FixRunFolder(const TStartupSource& source) {
    TRunState state;
    state.executableFolder = FolderOf(source.executablePath);
    state.tempFolder = GetTempDir();
    state.runFolder =
        state.tempFolder +
        (source.makeRunFolderName ? source.makeRunFolderName() : MakeRunFolderName()) +
        platform::kPathSeparator;
    return state;
}

void CreateRunFolderFor(TRunState& state) {
    RemoveDeadRunFolders(state.tempFolder);
    state.runLock = CreateRunFolder(state.runFolder);
}

void KeepRuntimeFilesInRunFolder(TRunState& state) {
    try {
        CreateRunFolderFor(state);
        const std::string runtimeFolder = state.runFolder + kRuntimeFolderName;
        platform::MakePrivateFolder(runtimeFolder);
        platform::SetEnvironmentVariable("XDG_RUNTIME_DIR", runtimeFolder);
    } catch (const Error&) {
        if (state.runLock.has_value()) {
            state.runLock.reset();
            CleanRunFolder(state.runFolder);
        }
    }
}

std::vector<std::string> UnpackPayload(const TStartupSource& source, const TRunState& state) {
    const std::string packPath = state.runFolder + kPackFileName;
    if (source.kind == TStartupSource::TKind::OpenedPack) {
        // A pack starts at its first byte, a bound player's after the image it records.
        const std::int64_t offset = OpenPack(source.openedFile).where.offset;
        CopyPayload(source.openedFile, static_cast<std::uint64_t>(offset), packPath);
    } else {
        CopyPayload(source.executablePath, source.imageSize, packPath);
    }
    return TFilePack().ExtractAll(packPath, state.runFolder);
}

std::string MovieNameInRunFolder(const std::string& moviePath) {
    // The page asks for the movie by this name, and serves only plain names; its kind of file
    // follows from the ending.
    const std::string name = FileNameOf(moviePath);
    if (EndsWithMovieSuffix(name) && !PlainFileNameFault(name)) {
        return name;
    }
    return std::string("movie") + kMovieSuffix;
}

std::string CopyMovie(const TStartupSource& source, const TRunState& state) {
    using platform::TFile;
    const TFile movie = TFile::Open(source.openedFile, TFile::TMode::Read);
    // A player reads a movie no further than its header lets it, so the copy (and the digest that
    // keys the game's saves, made of the copy) stops there too: a small movie padded to
    // gigabytes costs what the movie does.
    std::array<std::uint8_t, kMovieHeaderSize> header{};
    const std::size_t headerSize = movie.ReadAt(0, header.data(), header.size());
    std::int64_t size = movie.Size();
    if (const auto longest = LongestMovieFile(std::span(header.data(), headerSize))) {
        size = std::min(size, static_cast<std::int64_t>(*longest));
    }
    std::int64_t checked = 0;
    const std::optional<std::string> fault =
        FlashMovieFault([&](std::uint8_t* buffer, std::size_t count) -> std::size_t {
            // The check decompresses up to a few hundred megabytes: Ctrl+C stops it on the way.
            platform::StopIfTerminationCaught();
            const auto want =
                std::min<std::int64_t>(static_cast<std::int64_t>(count), size - checked);
            const std::size_t got =
                want <= 0 ? 0 : movie.ReadAt(checked, buffer, static_cast<std::size_t>(want));
            checked += static_cast<std::int64_t>(got);
            return got;
        });
    if (fault) {
        throw ReadError(TrFormat("'{1}' is not a Flash movie the player can open: {2}",
                                 {source.openedFile, *fault}));
    }
    const std::string name = MovieNameInRunFolder(source.openedFile);
    TFile copy = TFile::Open(state.runFolder + name, TFile::TMode::CreateNew);
    if (platform::CopyInSteps(copy, movie, 0, size, {}) != size) {
        throw ReadError(TrFormat("'{1}' ended while it was being copied", {source.openedFile}));
    }
    return name;
}

TRunGames ReadRunGames(const TRunState& state, const std::vector<std::string>& unpackedNames) {
    if (std::find(unpackedNames.begin(), unpackedNames.end(), kCatalogueFileName) ==
        unpackedNames.end()) {
        // A pack cut short has lost its end mark and unpacks nothing.
        throw ReadError(
            unpackedNames.empty()
                ? std::string(Tr("The game pack holds no files: it does not end in the "
                                 "pack's end mark, so it was cut short or is no pack "
                                 "at all."))
                : TrFormat("The game pack has no catalogue ({1}).", {kCatalogueFileName}));
    }
    TRunGames run;
    run.catalogueList = ReadCatalogue(state.runFolder);
    run.singleGame = IsSingleGame(run.catalogueList);
    // The one game is read from the list as it stands, as the list would read its first record.
    if (!run.singleGame) {
        TListedGames listed = ReadListedGames(run.catalogueList);
        run.games = std::move(listed.games);
        run.gamesLeftOut = listed.leftOut;
    } else if (!RemoveSeparatorRemnants(run.catalogueList.front()).empty()) {
        run.games = {ParseGameInfo(run.catalogueList.front(), 0)};
    }
    if (run.games.empty()) {
        // An empty list would be a window with nothing to do.
        throw ReadError(Tr("The game pack's catalogue lists no game."));
    }
    if (const auto fault = CatalogueFilesFault(run.games, unpackedNames)) {
        throw ReadError(TrFormat("The catalogue names a file it must not: {1}.", {*fault}));
    }
    return run;
}

TRunGames OneMovieGames(const TStartupSource& source, const std::string& nameInRunFolder) {
    TRunGames run;
    run.singleGame = true;
    run.movieFileName = FileNameOf(source.openedFile);
    TGameInfo game;
    game.MovieFile = nameInRunFolder;
    try {
        game.Name = Utf8ToGbk(*run.movieFileName);
    } catch (const Error&) {
        game.Name = nameInRunFolder;  // a name GBK cannot hold; the window shows the file's own
    }
    run.games.push_back(std::move(game));
    return run;
}

TRunGames StartRun(const TStartupSource& source, TRunState& state) {
    try {
        if (!state.runLock.has_value()) {
            CreateRunFolderFor(state);
        }
    } catch (const std::exception& error) {
        throw StartError(ExplainRunFolderFailure(error, state), error.what());
    }
    try {
        if (source.kind == TStartupSource::TKind::OpenedMovie) {
            return OneMovieGames(source, CopyMovie(source, state));
        }
        return ReadRunGames(state, UnpackPayload(source, state));
    } catch (const InterruptedError&) {
        throw;  // stopped, not failed: nothing to explain
    } catch (const std::exception& error) {
        throw StartError(ExplainUnpackFailure(error, source, state), error.what());
    }
}

namespace {

bool IsDiskFull(const std::exception& error) {
    const auto* failure = dynamic_cast<const Error*>(&error);
    return failure != nullptr && platform::IsDiskFull(failure->SystemCode());
}

/// The megabytes that `bytes` take, rounded up.
std::string Megabytes(std::int64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20);
}

}  // namespace

std::string ExplainRunFolderFailure(const std::exception& error, const TRunState& state) {
    if (IsDiskFull(error)) {
        return TrFormat(
            "The temporary folder {1} is full: the player cannot make its folder there.\n\nFree "
            "some space in it, or set TMPDIR to another folder, and start the player again.",
            {state.tempFolder});
    }
    return TrFormat(
        "The player could not make its folder in the temporary folder {1}.\n\n{2}\n\nCheck "
        "that this folder exists and can be written to, or set TMPDIR to one that can, and start "
        "the player again.",
        {state.tempFolder, error.what()});
}

namespace {

/// The same as the player's own pack, worded for a file the person opened.
std::string ExplainOpenedFileFailure(const std::exception& error, const TStartupSource& source,
                                     const TRunState& state) {
    const std::string& path = source.openedFile;
    std::int64_t fileSize = -1;
    try {
        fileSize = platform::TFile::Open(path, platform::TFile::TMode::Read).Size();
    } catch (const Error& unreadable) {
        return TrFormat(
            "The file {1} cannot be opened.\n\n{2}\n\nCheck its name and that you may read it, "
            "and open it again.",
            {path, unreadable.what()});
    }
    if (IsDiskFull(error)) {
        // A pack is copied whole, then every file in it is written beside it; a movie is copied.
        const std::int64_t copies = source.kind == TStartupSource::TKind::OpenedMovie ? 1 : 2;
        return TrFormat(
            "The temporary folder is full: {1} MB are needed to open {2}.\n\nFree some space in "
            "{3} and open it again.",
            {Megabytes(copies * fileSize), path, state.tempFolder});
    }
    if (dynamic_cast<const CreateError*>(&error) != nullptr) {
        return TrFormat(
            "The games could not be unpacked into the temporary folder.\n\n{1}\n\nCheck that "
            "the temporary folder can be written to, and open the file again.",
            {error.what()});
    }
    return TrFormat(
        "{1} is not a Kelo game pack or a Flash movie, or it is damaged: {2}\n\nOpen a game pack "
        "(.pak), a Kelo player carrying one, or a Flash movie (.swf). If this file came damaged, "
        "fetch it again from where it came from.",
        {path, error.what()});
}

}  // namespace

std::string ExplainUnpackFailure(const std::exception& error, const TStartupSource& source,
                                 const TRunState& state) {
    if (source.kind != TStartupSource::TKind::OwnPayload) {
        return ExplainOpenedFileFailure(error, source, state);
    }
    std::int64_t executableSize = -1;
    try {
        executableSize =
            platform::TFile::Open(source.executablePath, platform::TFile::TMode::Read).Size();
    } catch (const Error&) {
    }
    const auto imageSize = static_cast<std::int64_t>(source.imageSize);
    if (executableSize >= 0 && executableSize <= imageSize) {
        // Read by whoever plays: a bound player cut where its pack begins looks just like this,
        // and binding is the publisher's business, which kelo-pack explains.
        return Tr(
            "This player carries no game pack: this copy is incomplete, so there is nothing to "
            "play.\n\nGet a new copy of the player from where you got this one. A game pack or a "
            "Flash movie you already have opens with it too (kelo games.pak, kelo game.swf).");
    }
    if (IsDiskFull(error) && executableSize >= 0) {
        // The pack is copied out whole, then every file in it is written beside it.
        return TrFormat(
            "The temporary folder is full: {1} MB are needed to unpack the games.\n\nFree some "
            "space in {2} and start the player again.",
            {Megabytes(2 * (executableSize - imageSize)), state.tempFolder});
    }
    if (dynamic_cast<const CreateError*>(&error) != nullptr) {
        return TrFormat(
            "The games could not be unpacked into the temporary folder.\n\n{1}\n\nCheck that "
            "the temporary folder can be written to, and start the player again.",
            {error.what()});
    }
    return TrFormat(
        "The game pack inside this player is damaged and cannot be played.\n\n{1}\n\nGet a new "
        "copy of the player from where this one came from.",
        {error.what()});
}

}  // namespace kelo
