#pragma once

#include "app/command_line.h"

#include <QString>
#include <cstdint>
#include <string>

namespace kelo::ui {

/// The player's hidden check mode, which `kelo-pack verify --play` drives so that a publisher's
/// games are tried in the very Flash host players use: the pack is unpacked into a run folder as
/// at any start, then each game is played for a while in one host, one after the other (the
/// runtime starts once), and judged.
struct TGameCheckOptions {
    std::string source;        ///< a pack, or a bound player
    std::uint64_t offset = 0;  ///< where its pack starts: 0 for a pack
    int seconds = 5;           ///< how long each game plays
    QString shotsFolder;       ///< where each game's screen is written; empty: nowhere
    QString shotsFormat = QStringLiteral("png");  ///< "png", or "ppm" for kelo-pack to read
};

/// The command-line word that starts the check mode: `kelo --check-games SOURCE OFFSET SECONDS
/// [SHOTS [FORMAT]]`; each game's screen is written as SHOTS/NN.FORMAT.
using kelo::kCheckGamesOption;

/// One line on standard output a game, fields apart by tabs: "game", the verdict ("plays",
/// "error", "blank" for a game that draws nothing, "hangs"), the game's name (UTF-8), what the
/// runtime said (an error's message) and what it logged as not supported, " | " between
/// them. A pack the player cannot start gives one line "start" TAB the reason. Returns the
/// program's exit status: 0 once every game was tried, whatever the verdicts.
int RunGameCheck(const TGameCheckOptions& options);

}  // namespace kelo::ui
