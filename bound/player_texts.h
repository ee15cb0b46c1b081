#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelo {

/// The window's texts that a publisher may word as their own: `kelo-pack bind` records them in
/// the bound player's stamp beside its site address (see image_size.h). A text not recorded is
/// Kelo's own, below, so a player bound without them looks as it always did.
enum class TPlayerText {
    Title,   ///< the application's title: the window's caption and every message box's
    Status,  ///< the status bar's text, before the site's address; empty: the address alone
    Banner,  ///< the banner above the upgrade sheet's page; empty: no banner
};
inline constexpr TPlayerText kPlayerTexts[] = {TPlayerText::Title, TPlayerText::Status,
                                               TPlayerText::Banner};

inline constexpr std::string_view kKeloTitle = "Kelo小游戏";
inline constexpr std::string_view kKeloStatus = "Kelo游戏 快乐游戏";
inline constexpr std::string_view kKeloBanner =
    "现在就下载Kelo小游戏完整版，马上拥有近10000个小游戏。绿色软件，仅1.5M，下载只需1分钟";

/// The most characters each may have: a caption and a status line stay readable beside the
/// site's address, and the longest banner still shows whole in its box, in a smaller font.
inline constexpr std::size_t kMaxTitleLength = 40;
inline constexpr std::size_t kMaxStatusLength = 40;
inline constexpr std::size_t kMaxBannerLength = 80;
std::size_t MaxPlayerTextLength(TPlayerText which);

/// How messages and kelo-pack name it: "title", "status", "banner".
std::string_view PlayerTextName(TPlayerText which);

/// Why `text` cannot be the player's `which`, or none when it can: UTF-8 of at most its
/// length's characters, without control characters or line breaks (a caption and a status bar
/// hold one line; the banner wraps by itself); a title is not blank.
std::optional<std::string> PlayerTextFault(TPlayerText which, std::string_view text);

/// The texts a publisher recorded; one not recorded is Kelo's own.
struct TPlayerTexts {
    std::optional<std::string> title;
    std::optional<std::string> status;
    std::optional<std::string> banner;

    std::optional<std::string>& operator[](TPlayerText which);
    const std::optional<std::string>& operator[](TPlayerText which) const;
    /// Whether any is recorded.
    bool Any() const { return title || status || banner; }
    /// What the window shows: the recorded text, else Kelo's own.
    std::string Shown(TPlayerText which) const;
    /// These texts with each of `given` in place of its own.
    TPlayerTexts With(const TPlayerTexts& given) const;
    friend bool operator==(const TPlayerTexts&, const TPlayerTexts&) = default;
};

}  // namespace kelo
