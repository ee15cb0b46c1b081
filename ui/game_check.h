#pragma once

#include "app/start_up.h"
#include "check/check_protocol.h"

namespace kelo::ui {

/// The player's hidden check mode, which `kelo-pack verify --play` drives so that a publisher's
/// games are tried in the very Flash host players use: the pack is unpacked into a run folder as
/// at any start, then each game is played for a while in one host, one after the other (the
/// runtime starts once), and judged. Its arguments and lines are check/check_protocol.h's.

/// One line on standard output a game (TCheckGameLine), with what the runtime said (an error's
/// message) and what it logged as not supported. A pack the player cannot start gives one
/// TCheckStartLine. Returns the program's exit status: 0 once every game was tried, whatever the
/// verdicts. `run` is the run fixed for `CheckedPack(options)`, its folder made or not; it is
/// removed on every way out, a termination signal included, which then ends the program as the
/// signal would.
int RunGameCheck(const TCheckOptions& options, TRunState run);

/// The pack the check mode plays: the file and offset its options name.
TStartupSource CheckedPack(const TCheckOptions& options);

}  // namespace kelo::ui
