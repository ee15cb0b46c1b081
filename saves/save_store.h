#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "saves/game_key.h"

namespace kelo::saves {

/// What one game may keep: its keys and values together, in UTF-8 bytes. A game that fills it
/// cannot take room from any other game.
inline constexpr std::size_t kGameQuotaBytes = std::size_t{1} << 20;

/// One game's saves: the runtime's storage keys and their values.
using TSaves = std::map<std::string, std::string, std::less<>>;

/// The bytes `saves` count against the quota.
std::size_t SizeOf(const TSaves& saves);

/// A save that would take the game past its quota; nothing was written.
class QuotaError : public TErrorKind<QuotaError> {
  public:
    using TErrorKind::TErrorKind;
};

/// One change of a game's saves: `value` kept under `key`, or `key` removed.
struct TSaveChange {
    std::string key;
    std::string value;
    bool removed = false;
};

/// The file format of one game's saves, and its reading back. A damaged file raises ReadError.
std::string EncodeSaves(const TSaves& saves);
TSaves DecodeSaves(std::string_view bytes, const std::string& path);

/// How many damaged saves files a game keeps set aside, the newest ones.
inline constexpr int kDamagedFilesKept = 5;

/// How long a change waits for another player's change of the same game before it fails.
inline constexpr std::chrono::milliseconds kLockPatience{3000};

/// The user's saves, a folder per game inside one save folder: `<folder>/<game>/saves`. A batch
/// of changes is read, applied and written back as a whole new file that replaces the old one
/// only once it is on the disk, so a full disk or a crash costs at most that batch, never what
/// was saved before; a game saving often has its changes gathered into few batches, so that
/// what a change costs does not grow with the file. A batch holds the game's lock
/// (`<folder>/<game>.lock`, there only during the change) from its reading to its writing, so that
/// two players saving one game at once each keep their changes, and whatever temporary file it then
/// finds was left by a writer that was killed and is removed: a game can always save again.
///
/// A saves file that cannot be read is set aside, never overwritten, and the game starts
/// afresh: the latest is `saves.damaged`, the one before `saves.damaged.1`, and so on; the
/// `kDamagedFilesKept` newest are kept.
class TSaveStore {
  public:
    /// `folder` exists; game folders are made as needed. A change waits up to `lockPatience`
    /// for another's change of the same game.
    explicit TSaveStore(std::string folder, std::chrono::milliseconds lockPatience = kLockPatience);

    const std::string& Folder() const { return folder_; }

    /// What `game` has saved; nothing for a game that never saved. A file that cannot be read
    /// raises OpenError or ReadError.
    TSaves Load(std::string_view game) const;

    /// Makes `changes` to `game`'s saves, in order, in one writing. A change that would take
    /// the game past its quota is refused and the others still made: returns the positions in
    /// `changes` of those refused. Raises CreateError when the file cannot be written or another
    /// writer of the game holds its lock past the patience; the saves on disk are then those
    /// before the call.
    std::vector<std::size_t> Apply(std::string_view game, const std::vector<TSaveChange>& changes);

    /// Keeps `value` under `key` for `game`: Apply of that one change, raising QuotaError past
    /// the quota.
    void Put(std::string_view game, const std::string& key, std::string value);

    /// Forgets `key` of `game`; nothing when it was not saved.
    void Remove(std::string_view game, std::string_view key);

    /// Adds the entries of `saves` that `game` has not saved itself, as far as its quota allows;
    /// returns how many were added.
    std::size_t AddMissing(std::string_view game, const TSaves& saves);

  private:
    std::string GameFolder(std::string_view game) const;
    /// `game`'s saves for a change, under its lock: a damaged file is first set aside and the
    /// game starts afresh.
    TSaves LoadForChange(std::string_view game) const;
    /// Under `game`'s lock.
    void Write(std::string_view game, const TSaves& saves) const;

    std::string folder_;
    std::chrono::milliseconds lockPatience_;
};

}  // namespace kelo::saves
