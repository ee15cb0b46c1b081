#pragma once

// The page kelo-pack make writes beside a player: every game's list picture, its screen once it
// has played a few seconds, its verdict and its size, and the pack's totals.

#include <cstdint>
#include <string>
#include <vector>

namespace kelo::packtool {

enum class TReportVerdict {
    Plays,    ///< plays, nothing to say
    Warned,   ///< plays, with something the publisher should know (waits for a click, adverts)
    Broken,   ///< in the player, but does not play there
    LeftOut,  ///< could not be packed at all
};

struct TReportGame {
    std::string name;         ///< UTF-8
    std::string listPicture;  ///< its file in the report's folder; empty when there is none
    std::string screen;       ///< the same for its screen
    TReportVerdict verdict = TReportVerdict::Plays;
    std::string said;                ///< the verdict in words
    std::vector<std::string> notes;  ///< warnings and errors, a line each
    std::int64_t bytes = 0;          ///< its files in the pack
};

struct TReport {
    std::string player;  ///< the player's file name
    std::vector<TReportGame> games;
    std::int64_t playerBytes = 0;
    std::int64_t packBytes = 0;
    std::vector<std::string> warnings;  ///< of the pack as a whole
};

/// The page in the user's language, UTF-8 HTML that loads nothing but its own folder's pictures.
/// Every text is escaped: a game's name is the publisher's, and may hold anything.
std::string ReportPage(const TReport& report);

/// The verdict's word on the page, in the user's language: "plays", "plays, with warnings",
/// "does not play", "left out".
std::string ReportVerdictWord(TReportVerdict verdict);

}  // namespace kelo::packtool
