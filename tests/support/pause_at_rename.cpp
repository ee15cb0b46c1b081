// Preloaded into a kelo-pack run by the tests: the first rename, an output about to be put in
// place, writes its source path and a newline to the descriptor KELO_TEST_RENAME_FD names and then
// waits for a signal. The test thus holds the program with its unfinished output on disk.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* /*to*/) {
    const char* descriptor = std::getenv("KELO_TEST_RENAME_FD");
    if (descriptor != nullptr) {
        const int fd = std::atoi(descriptor);
        [[maybe_unused]] ssize_t ignored = ::write(fd, from, std::strlen(from));
        ignored = ::write(fd, "\n", 1);
        ::close(fd);
    }
    for (;;) {
        ::pause();
    }
}
