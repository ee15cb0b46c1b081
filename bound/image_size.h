#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bound/player_texts.h"
#include "common/platform.h"

namespace kelo {

/// The player carries its own image size, the offset at which its payload begins, as a constant
/// that the build writes into the linked executable: a 16-byte mark followed by the size as a
/// little-endian 64-bit number. Anything that changes the file afterwards (strip, re-link) makes
/// the recorded size wrong, which `FindRecordedImageSize` lets a tool detect.

/// The stamp also holds the publisher's site address (see site_address.h): the build records
/// its built-in one, `kelo-pack bind --site` another in the bound copy; and the publisher's
/// texts (see player_texts.h), which only bind records.

/// The image size recorded in the running executable; 0 if the build did not stamp it.
std::uint64_t OwnImageSize();

/// The site address recorded in the running executable; empty when none is.
std::string OwnSiteAddress();

/// Where in the player `player` its site address is kept. Raises kelo::Error unless it carries
/// exactly one stamp.
std::int64_t SiteFieldOffset(const platform::TFile& player);

/// The bytes of the site field that records `site`, normalized. Raises kelo::Error, saying why,
/// when `site` cannot be a site address.
std::string SiteField(std::string_view site);

/// The site address recorded in `file`; empty when it carries no stamp or no sound address.
std::string ReadRecordedSiteAddress(const platform::TFile& file);

/// The publisher's texts recorded in the running executable; none when bind recorded none.
TPlayerTexts OwnPlayerTexts();

/// Where in the player `player` its texts are kept. Raises kelo::Error unless it carries exactly
/// one stamp, and one with room for them (a player built before they were recorded has none).
std::int64_t TextsFieldOffset(const platform::TFile& player);

/// The bytes of the texts field that records `texts`. Raises kelo::Error, naming the text and
/// saying why, when one of them cannot be the player's.
std::string TextsField(const TPlayerTexts& texts);

/// The texts recorded in `file`; none when it carries no stamp or bind recorded none in it.
TPlayerTexts ReadRecordedPlayerTexts(const platform::TFile& file);

/// Writes the file's current size into the stamp of the executable at `path`. Raises
/// kelo::Error unless the file carries exactly one stamp.
void StampImageSize(const std::string& path);

/// The size recorded in the executable at `path`. Raises kelo::Error unless the file carries
/// exactly one stamp.
std::uint64_t ReadRecordedImageSize(const std::string& path);

/// The size recorded in `file`; none when it carries no stamp. Raises kelo::Error when it carries
/// more than one.
std::optional<std::uint64_t> FindRecordedImageSize(const platform::TFile& file);

/// Whether `file` begins with the header of an executable image: ELF, or a Windows program (an
/// "MZ" header whose pointer at 0x3C leads to the "PE" signature). Two letters alone are not
/// enough; a player is told apart by its stamp besides.
bool HasExecutableHeader(const platform::TFile& file);

}  // namespace kelo
