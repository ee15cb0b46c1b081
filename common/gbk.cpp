/*
 * Converts text between GBK and UTF-8 through iconv and finds where GBK characters begin. Each
 * conversion opens its own converter, so calls share no state. The three conversion functions
 * differ in what they do when TConverter stops at bad input: put in a replacement character,
 * report the position, or raise an error.
 */
#include "common/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/error.h"
#include "common/messages.h"

namespace kelo {
namespace {

// Owns one iconv handle. Copying is deleted because two owners would close it twice.
class TConverter {
  public:
    TConverter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw Error(TrFormat("This system cannot convert from {1} to {2}", {from, to}));
        }
    }
    ~TConverter() { ::iconv_close(handle_); }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    enum class TOutcome { Done, BadInput };

    /// Converts as much of `input` as it can, appending to `output`; stops at the first byte
    /// sequence that cannot be converted, leaving `input` there.
    TOutcome Convert(std::string_view& input, std::string& output) {
        char buffer[1024];
        while (!input.empty()) {
            char* in = const_cast<char*>(input.data());
            std::size_t inLeft = input.size();
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
            // Saved at once, before the append below can change errno.
            const int code = errno;
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            input.remove_prefix(input.size() - inLeft);
            // E2BIG only means the 1024-byte buffer is full, so the loop goes on with the rest.
            // Other failures are an invalid sequence or one cut short at the end; the handle is
            // then reset so that the next call starts afresh.
            if (result == static_cast<std::size_t>(-1) && code != E2BIG) {
                ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
                return TOutcome::BadInput;
            }
        }
        return TOutcome::Done;
    }

  private:
    iconv_t handle_;
};

// Needs a non-empty text. The length is judged by the lead byte alone and capped at what is left,
// so a sequence cut short stays in range.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size());
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    TConverter converter("UTF-8", "GBK");
    std::string result;
    // A two-byte GBK character commonly takes three bytes in UTF-8, hence half as much again.
    result.reserve(gbk.size() * 3 / 2);
    while (converter.Convert(gbk, result) == TConverter::TOutcome::BadInput) {
        // U+FFFD stands for one bad byte, and conversion resumes at the very next: 0x81 0x20
        // becomes the replacement character and a space.
        result += "\xEF\xBF\xBD";
        gbk.remove_prefix(1);
    }
    return result;
}

std::optional<std::size_t> FindNonGbkByte(std::string_view gbk) {
    TConverter converter("UTF-8", "GBK");
    std::string ignored;
    const std::size_t total = gbk.size();
    if (converter.Convert(gbk, ignored) == TConverter::TOutcome::BadInput) {
        // Convert leaves `gbk` at the bad sequence, so the difference is its offset from 0: 10
        // bytes in all with 4 left gives 6.
        return total - gbk.size();
    }
    return std::nullopt;
}

std::string Utf8ToGbk(std::string_view utf8) {
    TConverter converter("GBK", "UTF-8");
    std::string result;
    const std::size_t total = utf8.size();
    if (converter.Convert(utf8, result) == TConverter::TOutcome::BadInput) {
        const std::string character(utf8.substr(0, Utf8SequenceLength(utf8)));
        throw Error(TrFormat("The text cannot be written in GBK: \"{1}\" at byte {2}",
                             {character, std::to_string(total - utf8.size())}));
    }
    return result;
}

// `position` must lie inside `text`. A lead byte without a valid second one counts as a single
// byte, so a caller stepping by the result always moves on and never passes the end.
std::size_t GbkCharacterLength(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead >= 0x81 && lead <= 0xFE && position + 1 < text.size()) {
        const auto trail = static_cast<unsigned char>(text[position + 1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
            return 2;
        }
    }
    return 1;
}

}  // namespace kelo
