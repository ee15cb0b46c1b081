// Reads arbitrary bytes as a catalogue the way start-up and the game list do.
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto list = kelo::SplitString(text, kelo::kRecordSeparator);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string record = kelo::RemoveSeparatorRemnants(list[i]);
        // Skipped records still use up their index, so later ones keep their place in the list.
        if (record.empty()) {
            continue;
        }
        // Only IndexError is an accepted outcome of parsing or converting; any other exception
        // escapes and the fuzzer reports a crash. The converted texts are dropped unused.
        try {
            const kelo::TGameInfo game = kelo::ParseGameInfo(record, static_cast<std::int32_t>(i));
            kelo::GbkToUtf8(game.Name);
            kelo::GbkToUtf8(game.Description);
        } catch (const kelo::IndexError&) {
        }
    }
    return 0;
}
