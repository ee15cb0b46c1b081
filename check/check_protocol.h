#pragma once

// The player's hidden check mode, which `kelo-pack verify --play` and `thumbnail --from-movie`
// drive: the arguments the tool starts the player with, and the lines the player answers with.
// Both programs go through this one module, so neither can drift from the other.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelo {

/// The player's first argument that starts the check mode: `kelo --check-games SOURCE OFFSET
/// SECONDS [SHOTS [FORMAT [LOOKS]]]`; each game's screen is written as SHOTS/NN.FORMAT. With
/// LOOKS over 1, the screens of that many moments spread over its time are written besides, as
/// SHOTS/NN-KK.FORMAT from KK 01 (two more after a click, for a screen that stood still), and a
/// title card of the game's name as SHOTS/NN-card.FORMAT: what a picture of the game is chosen
/// from.
inline constexpr char kCheckGamesOption[] = "--check-games";

/// How long a game may be played: at least a second, and not so long that a slip of the
/// keyboard keeps a check running for days.
inline constexpr int kMinCheckSeconds = 1;
inline constexpr int kMaxCheckSeconds = 3600;
/// At most this many looks at a game's screen: a picture is chosen from a few seconds of play.
inline constexpr int kMaxCheckLooks = 60;

/// The kind of picture a game's screen is written as: PNG for people, PPM for kelo-pack, which
/// reads it without a PNG decoder.
enum class TShotsFormat { Png, Ppm };

/// What the check mode is asked to do.
struct TCheckOptions {
    std::string source;        ///< a pack, or a bound player
    std::uint64_t offset = 0;  ///< where its pack starts: 0 for a pack
    int seconds = 5;           ///< how long each game plays
    std::string shotsFolder;   ///< where each game's screen is written; empty: nowhere
    TShotsFormat shotsFormat = TShotsFormat::Png;
    int looks = 1;  ///< screens written a game: 1, its last only
};

/// The file suffix and command-line word of a screen's picture kind: "png", "ppm".
std::string_view ShotsFormatWord(TShotsFormat format);

/// How many looks the check mode takes after a click and a key, past the LOOKS asked for.
inline constexpr int kLooksAfterAClick = 2;

/// The file names of a game's screens in the folder, `game` counted from 1: "NN.FORMAT" for
/// its last screen, "NN-KK.FORMAT" for its look `look` (from 1), "NN-card.FORMAT" for its title
/// card.
std::string ShotFileName(int game, TShotsFormat format);
std::string LookFileName(int game, int look, TShotsFormat format);
std::string CardFileName(int game, TShotsFormat format);

/// `number` in two digits at least: "01", "12", "123".
std::string TwoDigits(int number);

/// The player's arguments for `options`, the option itself first.
std::vector<std::string> CheckGamesArguments(const TCheckOptions& options);

/// Reads the arguments that follow the option. Raises kelo::Error, saying which argument is
/// wrong and why, for a wrong count, an offset that is no byte count, seconds outside
/// kMinCheckSeconds..kMaxCheckSeconds, a picture kind there is none of or looks outside
/// 1..kMaxCheckLooks.
TCheckOptions ParseCheckGamesArguments(const std::vector<std::string>& arguments);

/// The usage line a misused check mode prints.
std::string CheckGamesUsage(const std::string& program);

/// How a game fared in the check.
enum class TCheckVerdict {
    Plays,  ///< its screen changed over its time, and it reported no error
    Error,  ///< the runtime reported an error, or showed its error panel
    Blank,  ///< it drew nothing: one colour all over
    Hangs,  ///< the page stopped answering
    Waits,  ///< its screen stood still until a click and a key came, then changed
    Still,  ///< its screen stood still, after a click and a key too
};

/// Whether a game with the verdict plays for the player, as far as the check can tell: it plays,
/// or it stands still on a screen of its own (waiting for a click, say).
bool IsPlayingVerdict(TCheckVerdict verdict);

/// The word a verdict is written as: "plays", "error", "blank", "hangs", "waits", "still".
std::string_view CheckVerdictWord(TCheckVerdict verdict);
std::optional<TCheckVerdict> CheckVerdictOfWord(std::string_view word);

/// The player cannot start the pack (or the runtime): nothing was tried.
struct TCheckStartLine {
    std::string reason;
    bool operator==(const TCheckStartLine&) const = default;
};

/// One game tried. `detail` holds what the runtime said (its error messages), `unsupported`
/// what it logged as not supported, `standIns` the addresses of the movies it asked the network
/// for and could not have, each answered with a blank movie; each may hold several,
/// kCheckDetailSeparator between them. `renderer` names the runtime's renderer the game was started
/// again with because the first lacked what the movie draws with ("wgpu-webgl"); empty when it
/// played as it started. `network` names the hosts it failed to load a file from (an advert, a
/// sponsor's site), which are no error of the game's own.
struct TCheckGameLine {
    TCheckVerdict verdict = TCheckVerdict::Plays;
    std::string name;  ///< UTF-8
    std::string detail;
    std::string unsupported;
    std::string standIns{};
    std::string renderer{};
    std::string network{};
    bool operator==(const TCheckGameLine&) const = default;
};

/// A game begins to be played: the `number`th of `count`, for a progress line while it plays.
struct TCheckPlayingLine {
    int number = 0;
    int count = 0;
    std::string name;  ///< UTF-8
    bool operator==(const TCheckPlayingLine&) const = default;
};

using TCheckLine = std::variant<TCheckStartLine, TCheckGameLine, TCheckPlayingLine>;

inline constexpr std::string_view kCheckDetailSeparator = " | ";

/// Longest field of a line, in characters: room for every message of a game, and an end for a
/// runtime that logs without end.
inline constexpr std::size_t kMaxCheckFieldLength = 4000;

/// `text` as one field of a line: every run of tabs and line breaks one space, spaces trimmed
/// at both ends, cut to kMaxCheckFieldLength characters (never inside a UTF-8 sequence).
std::string CheckField(std::string_view text);

/// The message of a line the runtime logs as an error, none for any other line. The runtime
/// writes "%cERROR%c <source>:<line>%c <message>", a stack trace on the lines after, and the web
/// engine hands the line over with the styles of the %c marks after it ("color: red; background:
/// #444 color: gray; font-style: italic color: inherit"): the message comes without them.
std::optional<std::string> RuntimeErrorMessage(std::string_view consoleLine);

/// The host of the network address a runtime's error message says a load from failed (it could
/// not be had, as from a host that is gone or a machine offline); none for any other message.
std::optional<std::string> FailedNetworkLoadHost(std::string_view message);

/// The line, without its line break: its kind ("start", "game", "playing"), then its fields, each
/// through CheckField, tabs between them.
std::string FormatCheckLine(const TCheckLine& line);

/// A line read back; none for a line of any other kind or shape (the player's libraries may
/// print lines of their own). A trailing carriage return is taken off.
std::optional<TCheckLine> ParseCheckLine(std::string_view line);

}  // namespace kelo
