# cmake -DINPUT=zh_CN.mo -DOUTPUT=chinese_catalogue.cpp -P embed_catalogue.cmake: the compiled
# catalogue as a byte array the core reads in place.
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Made at build time from po/zh_CN.po; not to be edited.\n"
  "#include \"common/message_catalogue.h\"\n\n"
  "namespace kelo {\nnamespace {\nconstexpr std::uint8_t kChinese[] = {${bytes}};\n}  // namespace\n\n"
  "const TMessageCatalogue& ChineseCatalogue() {\n"
  "    static const TMessageCatalogue catalogue(kChinese);\n"
  "    return catalogue;\n}\n\n}  // namespace kelo\n")
