# The Chinese catalogue, compiled from po/zh_CN.po by msgfmt and built into the core as bytes:
# the programs carry their translations inside themselves.
find_program(KELO_MSGFMT msgfmt)
if(NOT KELO_MSGFMT)
  message(FATAL_ERROR "msgfmt not found (it compiles the Chinese messages): run scripts/install-deps.sh")
endif()
set(KELO_CHINESE_PO ${PROJECT_SOURCE_DIR}/po/zh_CN.po)
set(chinese_mo ${CMAKE_BINARY_DIR}/zh_CN.mo)
set(KELO_CHINESE_CATALOGUE_SOURCE ${CMAKE_BINARY_DIR}/chinese_catalogue.cpp)
add_custom_command(OUTPUT ${KELO_CHINESE_CATALOGUE_SOURCE}
  COMMAND ${KELO_MSGFMT} --check-header --check-domain -o ${chinese_mo} ${KELO_CHINESE_PO}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${chinese_mo} -DOUTPUT=${KELO_CHINESE_CATALOGUE_SOURCE}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_catalogue.cmake
  DEPENDS ${KELO_CHINESE_PO} ${PROJECT_SOURCE_DIR}/cmake/embed_catalogue.cmake
  COMMENT "Compiling the Chinese messages"
  VERBATIM)

# The desktop entry's name, comment and keywords in every language of po/, by msgfmt from the
# same catalogues.
set(KELO_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/kelo.desktop)
add_custom_command(OUTPUT ${KELO_DESKTOP_ENTRY}
  COMMAND ${KELO_MSGFMT} --desktop --template=${PROJECT_SOURCE_DIR}/ui/desktop/kelo.desktop.in
          -d ${PROJECT_SOURCE_DIR}/po -o ${KELO_DESKTOP_ENTRY}
  DEPENDS ${PROJECT_SOURCE_DIR}/ui/desktop/kelo.desktop.in ${KELO_CHINESE_PO}
          ${PROJECT_SOURCE_DIR}/po/LINGUAS
  COMMENT "Translating the desktop entry"
  VERBATIM)
add_custom_target(desktop-entry ALL DEPENDS ${KELO_DESKTOP_ENTRY})
