#include "saves/save_store.h"

#include <algorithm>
#include <charconv>

#include "common/files.h"
#include "common/messages.h"
#include "common/platform.h"

namespace kelo::saves {
namespace {

constexpr std::string_view kMagic = "kelo saves 1\n";
constexpr std::string_view kFileName = "saves";
constexpr std::string_view kDamagedSuffix = ".damaged";
/// What the temporary name of a file being written begins with (TOutputFile's `saves.part`,
/// `saves.part1`, ...).
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kLockSuffix = ".lock";

/// Reads the decimal number that ends at `end` in `bytes` from `position` on.
bool ReadLength(std::string_view bytes, std::size_t& position, char end, std::size_t& value) {
    const char* first = bytes.data() + position;
    const char* last = bytes.data() + bytes.size();
    const auto [stop, error] = std::from_chars(first, last, value);
    if (error != std::errc() || stop == first || stop == last || *stop != end) {
        return false;
    }
    position = static_cast<std::size_t>(stop - bytes.data()) + 1;
    return true;
}

/// Sets the damaged saves file at `path` aside as the newest of those kept, each older one a
/// number further, the oldest past the few kept replaced.
void SetDamagedFileAside(const std::string& path) {
    const auto kept = [&](int age) {
        return path + std::string(kDamagedSuffix) + (age == 0 ? "" : "." + std::to_string(age));
    };
    for (int age = kDamagedFilesKept - 1; age > 0; --age) {
        if (platform::IdOfPath(kept(age - 1))) {
            platform::RenameFile(kept(age - 1), kept(age));
        }
    }
    platform::RenameFile(path, kept(0));
}

/// Takes the lock of the game whose folder is `gameFolder`, for a change. The lock file stands
/// beside the folder, not in it: a change that writes nothing makes no folder.
platform::TLockFile LockForChange(const std::string& gameFolder,
                                  std::chrono::milliseconds patience) {
    return platform::TLockFile::Take(
        gameFolder.substr(0, gameFolder.size() - 1) + std::string(kLockSuffix), patience);
}

}  // namespace

std::size_t SizeOf(const TSaves& saves) {
    std::size_t size = 0;
    for (const auto& [key, value] : saves) {
        size += key.size() + value.size();
    }
    return size;
}

// Each entry is "<key length> <value length>\n<key><value>\n": lengths first, so that keys and
// values may hold any byte.
std::string EncodeSaves(const TSaves& saves) {
    std::string bytes(kMagic);
    for (const auto& [key, value] : saves) {
        bytes += std::to_string(key.size()) + ' ' + std::to_string(value.size()) + '\n';
        bytes += key;
        bytes += value;
        bytes += '\n';
    }
    return bytes;
}

TSaves DecodeSaves(std::string_view bytes, const std::string& path) {
    const auto damaged = [&] {
        return ReadError(TrFormat("The saves in '{1}' are damaged", {path}));
    };
    if (!bytes.starts_with(kMagic)) {
        throw damaged();
    }
    TSaves saves;
    for (std::size_t position = kMagic.size(); position < bytes.size();) {
        std::size_t keyLength = 0;
        std::size_t valueLength = 0;
        if (!ReadLength(bytes, position, ' ', keyLength) ||
            !ReadLength(bytes, position, '\n', valueLength) ||
            keyLength > bytes.size() - position ||
            valueLength > bytes.size() - position - keyLength ||
            bytes.size() - position - keyLength - valueLength < 1 ||
            bytes[position + keyLength + valueLength] != '\n') {
            throw damaged();
        }
        saves.insert_or_assign(std::string(bytes.substr(position, keyLength)),
                               std::string(bytes.substr(position + keyLength, valueLength)));
        position += keyLength + valueLength + 1;
    }
    return saves;
}

TSaveStore::TSaveStore(std::string folder, std::chrono::milliseconds lockPatience)
    : folder_(WithTrailingSeparator(std::move(folder))), lockPatience_(lockPatience) {}

std::string TSaveStore::GameFolder(std::string_view game) const {
    if (!IsGameKey(game)) {
        throw Error(TrFormat("'{1}' does not name a game's saves", {game}));
    }
    return folder_ + std::string(game) + platform::kPathSeparator;
}

TSaves TSaveStore::Load(std::string_view game) const {
    const std::string path = GameFolder(game) + std::string(kFileName);
    if (!platform::KindOfTarget(path)) {
        return {};
    }
    const platform::TFile file = platform::TFile::Open(path, platform::TFile::TMode::ReadPlainFile);
    // A file can be no bigger than the quota and its entries' length lines.
    const std::int64_t size = file.Size();
    if (size > static_cast<std::int64_t>(2 * kGameQuotaBytes)) {
        throw ReadError(TrFormat("The saves in '{1}' are damaged", {path}));
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return DecodeSaves(bytes, path);
}

TSaves TSaveStore::LoadForChange(std::string_view game) const {
    try {
        return Load(game);
    } catch (const ReadError&) {
        SetDamagedFileAside(GameFolder(game) + std::string(kFileName));
        return {};
    }
}

void TSaveStore::Write(std::string_view game, const TSaves& saves) const {
    const std::string folder = GameFolder(game);
    if (!platform::KindOfTarget(folder)) {
        platform::MakePrivateFolder(folder.substr(0, folder.size() - 1));
    }
    // Under the game's lock no one else is writing: a temporary file found now was left by a
    // writer killed on the way, and would be in the way of this one.
    for (const platform::TFolderEntry& entry : platform::ListFolder(folder)) {
        if (entry.type != platform::TFolderEntry::TType::Folder &&
            entry.name.starts_with(std::string(kFileName) + std::string(kPartSuffix))) {
            platform::RemoveFile(folder + entry.name);
        }
    }
    const std::string bytes = EncodeSaves(saves);
    TOutputFile out(folder + std::string(kFileName));
    out.Handle().Write(bytes.data(), bytes.size());
    out.Handle().SyncToDisk();
    out.Commit();
}

std::vector<std::size_t> TSaveStore::Apply(std::string_view game,
                                           const std::vector<TSaveChange>& changes) {
    const platform::TLockFile lock = LockForChange(GameFolder(game), lockPatience_);
    TSaves saves = LoadForChange(game);
    std::size_t size = SizeOf(saves);
    std::vector<std::size_t> refused;
    bool changed = false;
    for (std::size_t index = 0; index < changes.size(); ++index) {
        const TSaveChange& change = changes[index];
        const auto entry = saves.find(change.key);
        const std::size_t old =
            entry == saves.end() ? 0 : entry->first.size() + entry->second.size();
        if (change.removed) {
            if (entry != saves.end()) {
                size -= old;
                saves.erase(entry);
                changed = true;
            }
            continue;
        }
        // Measured change by change: a refused change leaves the room it would have taken to the
        // changes after it.
        const std::size_t sizeAfter = size - old + change.key.size() + change.value.size();
        if (sizeAfter > kGameQuotaBytes) {
            refused.push_back(index);
            continue;
        }
        size = sizeAfter;
        saves.insert_or_assign(change.key, change.value);
        changed = true;
    }
    if (changed) {
        Write(game, saves);
    }
    return refused;
}

void TSaveStore::Put(std::string_view game, const std::string& key, std::string value) {
    if (!Apply(game, {TSaveChange{key, std::move(value)}}).empty()) {
        throw QuotaError(TrFormat("The game's saves would take more than its {1} KiB",
                                  {std::to_string(kGameQuotaBytes / 1024)}));
    }
}

void TSaveStore::Remove(std::string_view game, std::string_view key) {
    Apply(game, {TSaveChange{std::string(key), {}, true}});
}

std::size_t TSaveStore::AddMissing(std::string_view game, const TSaves& saves) {
    const platform::TLockFile lock = LockForChange(GameFolder(game), lockPatience_);
    TSaves kept = LoadForChange(game);
    std::size_t size = SizeOf(kept);
    std::size_t added = 0;
    for (const auto& [key, value] : saves) {
        if (!kept.contains(key) && size + key.size() + value.size() <= kGameQuotaBytes) {
            size += key.size() + value.size();
            kept.emplace(key, value);
            ++added;
        }
    }
    if (added > 0) {
        Write(game, kept);
    }
    return added;
}

}  // namespace kelo::saves
