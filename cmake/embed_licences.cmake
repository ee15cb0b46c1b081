# Writes OUTPUT, a C++ source whose LicenceNotices() returns the files INPUTS (a list) one after
# another, blank line between. Run at build time (cmake -P), so the programs always carry what
# the repository's files say now.
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} part)
  if(text)
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()

# As bytes, not as a string literal: the texts hold quotes, backslashes and whatever a raw
# literal's delimiter could be.
string(HEX "${text}" hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new "// Made by the build from the repository's licence files; not to be edited.
#include \"tools/kelo_pack/licences.h\"

namespace kelo::packtool {
namespace {

const char kNotices[] = {
    ${bytes}
};

}  // namespace

std::string_view LicenceNotices() {
    return {kNotices, sizeof kNotices};
}

}  // namespace kelo::packtool
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
