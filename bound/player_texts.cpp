/*
 * Decides which texts a publisher may record for the player's window and which text stands in for
 * one not recorded. PlayerTextFault is the gate in both directions: the stamp code calls it before
 * writing a text and again when parsing a recorded one. TPlayerTexts keeps "not recorded" apart
 * from "recorded as empty", and Shown and With both depend on that difference.
 */
#include "bound/player_texts.h"

#include "catalogue/catalogue.h"
#include "common/messages.h"
#include "common/utf8.h"

namespace kelo {
namespace {

/// Whether `text`, which is UTF-8, holds a character that breaks or controls a line: C0 and C1
/// controls, DEL, and the line and paragraph separators (U+2028, U+2029) Qt breaks lines at.
bool HoldsLineControl(std::string_view text) {
    // Stepping by bytes is enough: in UTF-8, C2 and E2 only ever begin a character, so no match
    // can start in the middle of one.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsControlByte(text[at])) {
            return true;
        }
        const std::string_view rest = text.substr(at);
        const auto second = rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 0;
        if ((rest.starts_with("\xC2") && second >= 0x80 && second <= 0x9F) ||
            rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::size_t MaxPlayerTextLength(TPlayerText which) {
    switch (which) {
        case TPlayerText::Title:
            return kMaxTitleLength;
        case TPlayerText::Status:
            return kMaxStatusLength;
        case TPlayerText::Banner:
            break;
    }
    return kMaxBannerLength;
}

std::string_view PlayerTextName(TPlayerText which) {
    switch (which) {
        case TPlayerText::Title:
            return "title";
        case TPlayerText::Status:
            return "status";
        case TPlayerText::Banner:
            break;
    }
    return "banner";
}

// The UTF-8 check comes first because the later ones count and scan characters on the assumption
// that the text is valid.
std::optional<std::string> PlayerTextFault(TPlayerText which, std::string_view text) {
    if (!IsUtf8(text)) {
        return std::string(Tr("it is not UTF-8"));
    }
    // Characters count, not bytes: a title of 40 Chinese characters takes 120 bytes and passes,
    // and 41 ASCII letters fail.
    if (const std::size_t length = Utf8Length(text); length > MaxPlayerTextLength(which)) {
        const char* sentence =
            which == TPlayerText::Title
                ? Tr("it has {1} characters, more than the {2} a title may have")
            : which == TPlayerText::Status
                ? Tr("it has {1} characters, more than the {2} a status may have")
                : Tr("it has {1} characters, more than the {2} a banner may have");
        return Format(sentence,
                      {std::to_string(length), std::to_string(MaxPlayerTextLength(which))});
    }
    if (HoldsLineControl(text)) {
        return std::string(Tr("it holds a line break or another control character"));
    }
    // The search also finds nothing in an empty text, so an empty title is refused, while an empty
    // status or banner is allowed.
    if (which == TPlayerText::Title && text.find_first_not_of(' ') == std::string_view::npos) {
        return std::string(Tr("a title cannot be blank"));
    }
    return std::nullopt;
}

std::optional<std::string>& TPlayerTexts::operator[](TPlayerText which) {
    return which == TPlayerText::Title ? title : which == TPlayerText::Status ? status : banner;
}

const std::optional<std::string>& TPlayerTexts::operator[](TPlayerText which) const {
    return which == TPlayerText::Title ? title : which == TPlayerText::Status ? status : banner;
}

std::string TPlayerTexts::Shown(TPlayerText which) const {
    // Tests whether a text is set, not whether it has content: a banner recorded as empty comes
    // back empty instead of as Kelo's own.
    if (const auto& recorded = (*this)[which]) {
        return *recorded;
    }
    switch (which) {
        case TPlayerText::Title:
            return std::string(kKeloTitle);
        case TPlayerText::Status:
            return std::string(kKeloStatus);
        case TPlayerText::Banner:
            break;
    }
    return std::string(kKeloBanner);
}

TPlayerTexts TPlayerTexts::With(const TPlayerTexts& given) const {
    TPlayerTexts texts = *this;
    for (const TPlayerText which : kPlayerTexts) {
        if (given[which]) {
            texts[which] = given[which];
        }
    }
    return texts;
}

}  // namespace kelo
