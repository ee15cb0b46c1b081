// Checks arbitrary bytes as a Flash movie. Whatever the header declares, the check must end
// without a fault of its own and without taking more than its buffers.
#include <cstdint>
#include <span>

#include "movie/flash_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fault = kelo::FlashMovieFault(std::span(data, size));
    if (fault && fault->empty()) {
        __builtin_trap();  // a fault is always said
    }
    return 0;
}
