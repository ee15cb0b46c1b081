// kelo-pack init: a manifest for a folder of movies, ready to edit.
#include <algorithm>

#include "common/error.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/platform.h"
#include "common/utf8.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {
namespace {

// The name must be longer than the suffix, which keeps the subtraction from wrapping and leaves
// out a file called just ".swf", whose game would have an empty name.
bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() &&
           EqualIgnoringLetterCase(name.substr(name.size() - suffix.size()), suffix);
}

/// Whether `text` is UTF-8 without control characters: what a manifest line can carry.
bool IsPlainUtf8(std::string_view text) {
    // A line break in a file name would split its manifest line in two, so such names are refused
    // along with the other control characters.
    return IsUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

}  // namespace

TFolderManifest ManifestOfFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const platform::TFolderEntry& entry : platform::ListFolder(folder)) {
        if (entry.type != platform::TFolderEntry::TType::Folder) {
            names.push_back(entry.name);
        }
    }
    // The byte order fixes both the order of the games and which picture wins below, whatever
    // order the folder is listed in.
    std::sort(names.begin(), names.end());
    TFolderManifest manifest;
    // TRANSLATORS: comment lines of the manifest init writes: each line begins with "# ".
    manifest.text = Tr(
        "# The games of this folder, one block a game, as kelo-pack init found them. Give each\n"
        "# the name the player's list shows and \"description:\" lines; name a picture, or keep\n"
        "# \"auto\" for one made from the movie's screen. kelo-pack create --help tells every\n"
        "# field; kelo-pack make makes the player.\n");
    for (const std::string& name : names) {
        if (!EndsWithIgnoringCase(name, ".swf")) {
            continue;
        }
        if (!IsPlainUtf8(name)) {
            manifest.warnings.push_back(
                TrFormat("'{1}' is left out: its name is not UTF-8 text; rename it",
                         {WithTrailingSeparator(folder) + name}));
            continue;
        }
        // The 4 is the length of ".swf"; the check above has made sure that something stands
        // before it.
        const std::string stem = name.substr(0, name.size() - 4);
        std::string picture = "auto";
        for (const std::string& other : names) {
            if (other.size() > stem.size() && other.compare(0, stem.size(), stem) == 0 &&
                IsPlainUtf8(other)) {
                // The stem must match exactly, but the ending in any letter case. For "pong",
                // "pong2.jpg" leaves "2.jpg" and is passed over; with both "pong.gif" and
                // "pong.jpg" there, the first in the sorted order, "pong.gif", is taken.
                const std::string_view kind = std::string_view(other).substr(stem.size());
                if (EqualIgnoringLetterCase(kind, ".jpg") ||
                    EqualIgnoringLetterCase(kind, ".jpeg") ||
                    EqualIgnoringLetterCase(kind, ".gif")) {
                    picture = other;
                    break;
                }
            }
        }
        manifest.text += "\nname: " + stem + "\nmovie: " + name + "\npicture: " + picture + "\n";
        ++manifest.games;
        // A picture found in the folder ends in its extension, so it cannot be mistaken for the
        // word "auto".
        manifest.autoPictures += picture == "auto" ? 1 : 0;
    }
    if (manifest.games == 0) {
        throw Error(TrFormat("'{1}' holds no Flash movie (a file ending in .swf)", {folder}));
    }
    return manifest;
}

TFolderManifest InitManifest(const std::string& folder, bool force) {
    const std::string path = WithTrailingSeparator(folder) + kFolderManifestName;
    if (!force && platform::IdOfPath(path)) {
        throw Error(
            TrFormat("'{1}' is there already: edit it, or give --force to write it anew", {path}));
    }
    TFolderManifest manifest = ManifestOfFolder(folder);
    // The folder is read in full before anything is written, so one without movies raises its
    // error first and leaves an existing manifest as it was, even with --force.
    WriteWhole(path, manifest.text);
    manifest.path = path;
    return manifest;
}

}  // namespace kelo::packtool
