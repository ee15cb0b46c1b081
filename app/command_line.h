#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/check_protocol.h"

namespace kelo {

/// What the player's command line asks for.
struct TPlayerCommandLine {
    enum class TAction {
        Play,        ///< open the window: on `file`, or on the player's own pack
        Help,        ///< print the usage and end
        Version,     ///< print the version and end
        Licences,    ///< print the licences and end
        CheckGames,  ///< kelo-pack's hidden check mode (kCheckGamesOption, taken only as the
                     ///< first argument), with `checkArguments`
        Misuse,      ///< an option the player does not know, or more than one file: `misuse`
    };
    TAction action = TAction::Play;
    /// The pack, bound player or Flash movie to play instead of the player's own pack.
    std::optional<std::string> file;
    /// Qt's own options (`-platform xcb`, `-style fusion`, ...), for the application object,
    /// which is given nothing else: a file named like one of them stays a file.
    std::vector<std::string> qtArguments;
    std::vector<std::string> checkArguments;
    std::string misuse;
};

/// Reads the player's arguments (`argv` without the program's name; `--verbose` is taken off
/// before). Options come before the file; `--` ends them, so that a file named "-x.pak" can be
/// opened.
TPlayerCommandLine ParsePlayerCommandLine(const std::vector<std::string>& arguments);

/// What `--help` prints, and a misuse prints after its one line.
std::string PlayerUsage(const std::string& program);

}  // namespace kelo
