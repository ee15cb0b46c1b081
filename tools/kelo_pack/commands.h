#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bound/player_texts.h"
#include "catalogue/catalogue.h"
#include "check/check_protocol.h"
#include "picture/picture_fit.h"

namespace kelo::packtool {

// The work behind each kelo-pack command, a file a group: create.cpp; read_pack.cpp (list, verify,
// extract); bind.cpp (bind, unbind, thumbnail). Each raises kelo::Error with a one-line reason
// when it cannot do its work.

/// What a command wrote: a pack, or a bound player and the pack it carries.
struct TPackSummary {
    std::int64_t games = 0;  ///< the games of the player's list
    std::int64_t entries = 0;
    std::int64_t bytes = 0;        ///< the whole file
    std::int64_t playerBytes = 0;  ///< a bound player: its image, before the pack; 0 for a pack
};

/// One line for a terminal, naming `output` as the user wrote it:
/// "games.pak: 3 games, 7 entries, 38,711 bytes".
std::string DescribeWritten(const std::string& output, const TPackSummary& summary);

struct TCreateOptions {
    std::string manifest;   ///< a UTF-8 manifest, or
    std::string catalogue;  ///< a ready filelist.txt, taken byte for byte
    std::string folder;     ///< where the games' files are; default: the manifest's folder
    std::string output;
    bool fit = false;  ///< pack each picture that is not 120 x 70 brought to that size
    TFitMode fitMode = TFitMode::Pad;
    int seconds = 5;  ///< how long a movie plays for its picture ("picture: auto"), by default
    bool keepGoing = false;  ///< a manifest's game that cannot be packed is left out, not fatal
};
/// A game of the manifest that was not packed, and why.
struct TLeftOutGame {
    std::string name;  ///< UTF-8
    std::string reason;
};
struct TCreated {
    TPackSummary summary;
    std::vector<std::string> warnings;  ///< what the publisher should know of the pack written
    std::vector<TLeftOutGame> leftOut;  ///< with `keepGoing`
};
/// Writes a pack: "filelist.txt" first, then each game's movie and picture. Checks everything
/// before the first byte is written, each movie and picture as the player will read it; a
/// failed pack leaves no output file. A picture that is not 120 x 70 gets a warning (the player
/// shows its top-left 120 x 70), or with `fit` is packed fitted to that size; the publisher's
/// files are never changed. A manifest without
/// games is refused; a ready catalogue without games is packed, with a warning.
TCreated CreatePack(const TCreateOptions& options);

/// The manifest kelo-pack init writes into a folder of movies, and make reads from it.
inline constexpr char kFolderManifestName[] = "games.manifest";

/// A manifest made for a folder of movies.
struct TFolderManifest {
    std::string text;  ///< UTF-8
    std::string path;  ///< where it was written; empty when it was not
    int games = 0;
    int autoPictures = 0;  ///< games without a picture of their own: "picture: auto"
    std::vector<std::string> warnings;
};
/// A manifest for every movie (".swf", any letter case) directly in `folder`, in the order of
/// their names: each named by its file name without ".swf", with the picture of the same stem
/// (".jpg", ".jpeg", ".gif") where there is one, else "auto". A movie whose name is not UTF-8
/// text is left out, with a warning. Raises Error when the folder holds no movie.
TFolderManifest ManifestOfFolder(const std::string& folder);
/// `kelo-pack init`: that manifest written as "games.manifest" in the folder. Refuses to
/// replace one unless `force`.
TFolderManifest InitManifest(const std::string& folder, bool force);

/// What `create --help` says after its options: the manifest's fields and a pack's limits.
std::string CreateHelpFooter();

/// How list and verify show a bound player's `which`: the text recorded, "none (...)" for an
/// empty one, or "Kelo's own (...)" for one not recorded.
std::string DescribePlayerText(const TPlayerTexts& texts, TPlayerText which);

/// Entries and games of a pack or of a bound player, one line each, for a terminal: a bound
/// player's site and texts first.
std::vector<std::string> ListPack(const std::string& path);

struct TVerifyReport {
    std::vector<std::string> errors;    ///< what would make the player fail or lose a game
    std::vector<std::string> warnings;  ///< what the player survives but a publisher should fix
    std::string site;                   ///< a bound player's site address; empty for a pack
    TPlayerTexts texts;                 ///< a bound player's recorded texts
    bool Sound() const { return errors.empty(); }
};
/// Checks a pack or a bound player the way the player will read it.
TVerifyReport VerifyPack(const std::string& path);

/// Writes a pack's files into `folder` (created if missing) with the player's safety rules,
/// names converted to UTF-8. Returns the names written. The whole pack is checked first; a
/// folder that holds anything is refused unless `force`, which replaces the files of the
/// pack's names and leaves the others. A failure part-way takes back what this run wrote (with
/// `force`, the files it had replaced by then are gone) and the folders it made.
std::vector<std::string> ExtractPack(const std::string& path, const std::string& folder,
                                     bool force = false);

/// How `verify --play` plays the games.
struct TPlayOptions {
    int seconds = 5;          ///< each game's time
    std::string shotsFolder;  ///< where each game's screen goes as "NN.png"; empty: nowhere
};

/// One game as `verify --play` saw it.
struct TPlayedGame {
    std::string name;  ///< UTF-8
    TCheckVerdict verdict = TCheckVerdict::Plays;
    std::string said;                ///< the verdict in words: "plays", "draws nothing", ...
    std::vector<std::string> notes;  ///< warnings, and what the runtime did not support
    bool warned = false;             ///< some note is a warning
    std::string screen;              ///< its screen's file, when one was written
};

/// What `verify --play` saw: a line a game (and one for what the runtime did not support), and
/// whether any game failed to play.
struct TPlayReport {
    std::vector<std::string> lines;
    bool failed = false;
    std::vector<TPlayedGame> games;
};

/// Plays every game of the pack or bound player at `path` in the player (the bound player
/// itself, else the one installed with kelo-pack), on a virtual screen when there is no display.
/// Raises Error when the games cannot be played at all (no display and no xvfb-run).
TPlayReport PlayGames(const std::string& path, const TPlayOptions& options);

/// A game whose picture is made from its movie's screen.
struct TPictureMovie {
    TGameInfo game;  ///< as it goes into the catalogue (GBK)
    std::string moviePath;
    std::vector<std::pair<std::string, std::string>> files;  ///< further files: name (GBK), path
    int seconds = 5;                                         ///< how long it is looked at
    std::size_t number = 1;  ///< its place in the pack, from 1, and the pack's games, for
    int count = 1;           ///< the progress line
};
struct TMoviePicture {
    std::string jpeg;  ///< 120 x 70
    /// Why the movie showed no screen to make a picture of, when `jpeg` is a title card of the
    /// game's name (empty when not even one could be drawn).
    std::optional<std::string> noScreen;
};
/// The most telling screen of each movie over its seconds, as a 120 x 70 JPEG fitted by
/// `mode`: the movies are played in the player (as verify --play plays them) as games of a pack
/// of their own, their further files beside them, and looked at a second apart (and after a
/// click and a key, where a screen stood still); screens of one colour or a speck, and screens
/// still on their way (a loading bar, an intro), lose to a settled one of more detail. A movie
/// with no such screen gets a title card of its name. Raises Error when the player cannot be
/// run.
std::vector<TMoviePicture> MoviePictures(const std::vector<TPictureMovie>& movies, TFitMode mode);
/// Most looks at one movie for its picture, and the longest it may play for it.
inline constexpr int kMaxPictureLooks = 15;
inline constexpr int kMaxPictureSeconds = 600;

/// The picture MoviePictures makes of `movie` alone, written to `output`. Raises Error when the
/// movie is no movie or shows no screen to make a picture of.
void WriteMovieThumbnail(const std::string& movie, const std::string& output, int seconds,
                         TFitMode mode = TFitMode::Pad);
/// The same picture's bytes.
std::string MovieThumbnail(const std::string& movie, int seconds, TFitMode mode = TFitMode::Pad);

/// The pack carried by a bound player, byte for byte, once `verify` would call it sound.
TPackSummary UnbindPack(const std::string& executable, const std::string& output);

/// What bind records in the bound player besides its pack.
struct TBindOptions {
    std::string site;    ///< empty: the address the player was built with
    TPlayerTexts texts;  ///< the texts given; one not given is the bound pack's, else Kelo's own
};

/// Player + pack -> one executable carrying the pack as its payload. `pack` may be a bound
/// player: the pack it carries is bound again (to another site, a newer player), and the texts
/// it records go with it unless others are given. The site and texts are checked first: one
/// that cannot be the player's writes nothing. Without a site, the player keeps the address it
/// was built with.
TPackSummary BindPack(const std::string& player, const std::string& pack, const std::string& output,
                      const TBindOptions& options = {});

/// What `bind --desktop` writes besides the bound player.
struct TDesktopOptions {
    std::string name;  ///< the entry's name; empty: the bound player's title
    bool force = false;
};

/// `bind --desktop`: binds as BindPack does, and writes beside the bound player `output` a
/// desktop entry "OUTPUT.desktop" that starts it, named as `desktop` says, with the first game's
/// picture fitted whole into a square as its icon "OUTPUT.png" (the installed player's icon
/// when the pack gives none). Refuses, before anything is written, when either would replace a
/// file and `force` is not given, or when the name or the output's full path cannot stand in a
/// desktop entry (it is not UTF-8).
TPackSummary BindPackForDesktop(const std::string& player, const std::string& pack,
                                const std::string& output, const TBindOptions& options,
                                const TDesktopOptions& desktop);

/// The side of the square icon `bind --desktop` makes of a picture: its longer side, at most
/// this.
inline constexpr int kLargestIconSide = 256;

/// What `kelo-pack make` is to make.
struct TMakeOptions {
    std::string source;  ///< a folder of movies, or a manifest
    std::string output;  ///< the player to write
    TBindOptions bind;   ///< the site and texts recorded in the player
    TFitMode fitMode = TFitMode::Pad;
    int seconds = 5;  ///< each game's time, for its picture and for its check
};
/// What `kelo-pack make` made, and what it found.
struct TMade {
    TPackSummary summary;
    std::string manifest;         ///< the manifest read
    std::string manifestWritten;  ///< when it was written for the folder, the same
    std::string report;           ///< the report page
    std::vector<std::string> warnings;
    std::vector<std::string> playLines;  ///< what the check said, as verify --play says it
    /// The games left out or that do not play, each with what to do.
    std::vector<std::string> failures;
};
/// `kelo-pack make`: for a folder, its "games.manifest" (written as `init` writes it when
/// missing); the pack created from it with pictures fitted, past the games that cannot be
/// packed; bound to the player installed with kelo-pack; every game checked as verify --play
/// checks it; and a report page written in the folder "OUTPUT-report" beside the player. Raises
/// Error when nothing could be made (no game could be packed, the player cannot run).
TMade MakePlayer(const TMakeOptions& options);

/// The player installed with the kelo-pack at `toolPath`: "kelo" beside it (the build tree),
/// else "../lib/kelo/kelo" from its folder (an installed tree). Raises kelo::Error saying where
/// it looked when neither is there.
std::string FindPlayerBeside(const std::string& toolPath);

/// The 120 x 70 thumbnail of a picture, exactly as the player's list shows it, as binary PPM;
/// with `fit`, of the picture that `create --fit` would pack instead. Returns why, for a
/// picture shown only in part; none when it is shown whole.
std::optional<std::string> WriteThumbnail(const std::string& picture, const std::string& output,
                                          bool fit = false, TFitMode mode = TFitMode::Pad);

}  // namespace kelo::packtool
