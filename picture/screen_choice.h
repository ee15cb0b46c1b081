#pragma once

// The screen of a movie that shows its game best, for a picture made from the movie: games open
// on a loading screen, a sponsor's intro or a "click to play" button before their title, so the
// screen is looked at several times and the telling one kept.

#include <optional>
#include <vector>

#include "picture/bitmap.h"

namespace kelo {

/// How much a screen shows: the share of its pixels, in parts per thousand, that differ plainly
/// from a neighbour to the right or below. A plain screen with a bar or a line of text scores
/// little; a game's title or board scores much.
int ScreenDetail(const TBitmap& screen);

/// Whether a screen shows anything to make a picture of: more than a speck differs from its
/// commonest colour.
bool IsUsableScreen(const TBitmap& screen);

/// The share of pixels, in parts per thousand, that differ between two screens of one size
/// (1000 for screens of different sizes).
int ScreenChange(const TBitmap& a, const TBitmap& b);

/// `screen` without the white rows and columns at its edges: where the player's white page
/// shows around a movie of other proportions than its window. A screen all white stays as it is.
TBitmap WithoutWhiteMargins(const TBitmap& screen);

/// Which of `looks`, screens of one movie in the order they were taken, to make its picture of:
/// the usable one with most detail among those that had stopped changing much since the look
/// before (the next one, for the first), or among all usable ones when none had; of equal
/// detail, the later. None when no look is usable.
std::optional<std::size_t> MostTellingScreen(const std::vector<TBitmap>& looks);

}  // namespace kelo
