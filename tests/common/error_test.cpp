#include "common/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <typeinfo>

namespace kelo {
namespace {

// Whoever adds context to an error must not change what a caller further up tells by it: its
// kind (a CreateError means the output) and its system code (ENOSPC means a full disk).
TEST(RaiseWithContextTest, KeepsTheKindAndTheSystemCode) {
    const struct {
        std::exception_ptr error;
        const std::type_info& kind;
        int code;
    } cases[] = {
        {std::make_exception_ptr(Error("went wrong")), typeid(Error), 0},
        {std::make_exception_ptr(OpenError("went wrong", ENOENT)), typeid(OpenError), ENOENT},
        {std::make_exception_ptr(ReadError("went wrong")), typeid(ReadError), 0},
        {std::make_exception_ptr(CreateError("went wrong", ENOSPC)), typeid(CreateError), ENOSPC},
        {std::make_exception_ptr(IndexError("went wrong")), typeid(IndexError), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.name());
        try {
            try {
                std::rethrow_exception(c.error);
            } catch (const Error& error) {
                RaiseWithContext(error, "slot 2: ");
            }
        } catch (const Error& error) {
            EXPECT_EQ(typeid(error), c.kind);
            EXPECT_EQ(error.SystemCode(), c.code);
            EXPECT_EQ(std::string(error.what()), "slot 2: went wrong");
        }
    }
}

}  // namespace
}  // namespace kelo
