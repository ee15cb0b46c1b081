#pragma once

// Kelo's own texts in its user's language: Simplified Chinese or English. Every text is written
// in English in the code, marked with Tr() (which xgettext extracts into po/kelo.pot), and found
// in the Chinese catalogue built into the program (po/zh_CN.po, compiled at build time), so a
// bound player copied to any machine speaks Chinese without a file of its own.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kelo {

enum class TLanguage { English, Chinese };

/// The language for a user whose environment gives these values (unset: none), chosen as
/// gettext chooses: the locale is the first set of LC_ALL, LC_MESSAGES and LANG; unless it is
/// the C locale, LANGUAGE's list goes first, its first English or Chinese entry deciding. Chinese
/// for "zh" and "zh_*", English otherwise.
TLanguage LanguageOf(const std::optional<std::string>& language,
                     const std::optional<std::string>& lcAll,
                     const std::optional<std::string>& lcMessages,
                     const std::optional<std::string>& lang);

/// The language of this process, read from its environment once.
TLanguage UserLanguage();

/// Makes `language` this process's own, for the tests of both languages.
void SetUserLanguage(TLanguage language);

/// The text Kelo says for `english`, a message of the catalogue, in the user's language: its
/// translation, or itself where the catalogue has none.
const char* Tr(const char* english);

/// `pattern` with each "{1}", "{2}", ... replaced by that value: a translation may put them in
/// another order. A "{" before anything else stays as it is.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

/// Tr() and Format() in one.
std::string TrFormat(const char* english, std::initializer_list<std::string_view> values);

}  // namespace kelo
