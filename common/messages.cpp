/*
 * Chooses between English and Chinese and turns English texts into the chosen language.
 * UserLanguage works the choice out from the environment on first use and keeps it in gLanguage,
 * which SetUserLanguage can overwrite. Tr looks a text up in the built-in catalogue, and TrFormat
 * passes the result to Format, which puts the values in their places.
 */
#include "common/messages.h"

#include <atomic>

#include "common/message_catalogue.h"
#include "common/platform.h"

namespace kelo {
namespace {

/// -1: not read yet.
std::atomic<int> gLanguage{-1};

bool IsCLocale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

/// The language an entry of LANGUAGE or a locale names; none for a language Kelo does not speak.
std::optional<TLanguage> LanguageNamed(std::string_view name) {
    if (name == "zh" || name.starts_with("zh_") || name.starts_with("zh.") ||
        name.starts_with("zh@")) {
        return TLanguage::Chinese;
    }
    if (name == "en" || name.starts_with("en_") || name.starts_with("en.") ||
        name.starts_with("en@")) {
        return TLanguage::English;
    }
    return std::nullopt;
}

}  // namespace

TLanguage LanguageOf(const std::optional<std::string>& language,
                     const std::optional<std::string>& lcAll,
                     const std::optional<std::string>& lcMessages,
                     const std::optional<std::string>& lang) {
    std::string locale;
    for (const auto* value : {&lcAll, &lcMessages, &lang}) {
        if (*value && !(*value)->empty()) {
            locale = **value;
            break;
        }
    }
    // The C locale wins over LANGUAGE: with LC_ALL=C and LANGUAGE=zh_CN the answer is English.
    if (locale.empty() || IsCLocale(locale)) {
        return TLanguage::English;
    }
    if (language) {
        std::string_view list = *language;
        // Entries Kelo does not speak are skipped: "fr:zh_CN:en" gives Chinese. A list with no
        // known entry falls through to the locale itself.
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            if (const auto named = LanguageNamed(list.substr(0, colon))) {
                return *named;
            }
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    }
    return LanguageNamed(locale).value_or(TLanguage::English);
}

TLanguage UserLanguage() {
    int language = gLanguage.load();
    if (language < 0) {
        const auto variable = [](const char* name) { return platform::EnvironmentVariable(name); };
        language = static_cast<int>(LanguageOf(variable("LANGUAGE"), variable("LC_ALL"),
                                               variable("LC_MESSAGES"), variable("LANG")));
        // Threads that arrive before this store each work the value out for themselves; the atomic
        // keeps their reads and writes well defined.
        gLanguage.store(language);
    }
    return static_cast<TLanguage>(language);
}

void SetUserLanguage(TLanguage language) {
    gLanguage.store(static_cast<int>(language));
}

const char* Tr(const char* english) {
    if (UserLanguage() != TLanguage::Chinese) {
        return english;
    }
    const std::optional<std::string_view> chinese = ChineseCatalogue().Find(english);
    // data() can serve as a C string because the catalogue's constructor kept only strings
    // followed by a NUL.
    return chinese ? chinese->data() : english;
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    for (std::size_t at = 0; at < pattern.size();) {
        if (pattern[at] == '{') {
            const std::size_t close = pattern.find('}', at);
            const std::string_view inside = close == std::string_view::npos
                                                ? std::string_view()
                                                : pattern.substr(at + 1, close - at - 1);
            // At most two digits, so stoi cannot overflow.
            if (!inside.empty() && inside.size() <= 2 &&
                inside.find_first_not_of("0123456789") == std::string_view::npos) {
                const std::size_t number = static_cast<std::size_t>(std::stoi(std::string(inside)));
                if (number >= 1 && number <= values.size()) {
                    // Text put in is not scanned again, so a value that holds "{2}" stays as it
                    // is.
                    out += *(values.begin() + (number - 1));
                    at = close + 1;
                    continue;
                }
            }
        }
        // Only one character is copied, so a placeholder may begin right after: "{{1}" with the
        // value "x" gives "{x".
        out += pattern[at++];
    }
    return out;
}

std::string TrFormat(const char* english, std::initializer_list<std::string_view> values) {
    return Format(Tr(english), values);
}

}  // namespace kelo
