# Installation and the Debian package.
#
#   <prefix>/bin/kelo-pack                   the publishers' tool
#   <prefix>/lib/kelo/kelo                   the player as built, without a pack
#   <prefix>/bin/kelo                        a link to it: `kelo games.pak` from a shell
#   <prefix>/share/applications/kelo.desktop the desktop entry: packs and Flash movies open in it
#   <prefix>/share/mime/packages/kelo.xml    the game pack's MIME type, application/vnd.kelo.pack
#   <prefix>/share/icons/hicolor/256x256/apps/kelo.png   the player's icon
#   <prefix>/share/man/man1/kelo.1.gz        the player's manual
#   <prefix>/share/man/man1/kelo-pack.1.gz   kelo-pack's manual
#   <prefix>/share/metainfo/<id>.metainfo.xml what software centres list (AppStream)
#   <prefix>/share/doc/kelo/                 README, licence, third-party notices, Debian's
#                                            copyright file and changelog
#   <prefix>/share/lintian/overrides/kelo    what Debian's package check need not say of it
#   <prefix>/share/kelo/demo/games.pak       the demo pack, ready to bind
#
# kelo-pack finds the player at <its folder>/../lib/kelo/kelo, so these folders are spelt out
# rather than taken from GNUInstallDirs, which puts libraries under a multiarch folder on Debian.

# The manuals are written in Markdown (docs/kelo.1.md, docs/kelo-pack.1.md) and made into man
# pages, gzipped as Debian keeps them, by lowdown.
find_program(KELO_LOWDOWN lowdown)
if(NOT KELO_LOWDOWN)
  message(FATAL_ERROR "lowdown not found (it makes the man pages): run scripts/install-deps.sh")
endif()
set(man_pages)
foreach(name kelo kelo-pack)
  set(man_source ${PROJECT_SOURCE_DIR}/docs/${name}.1.md)
  set(man_page ${CMAKE_BINARY_DIR}/${name}.1)
  add_custom_command(OUTPUT ${man_page} ${man_page}.gz
    COMMAND ${KELO_LOWDOWN} -s -Tman --out-no-smarty -o ${man_page} ${man_source}
    COMMAND gzip -9 -n -c ${man_page} > ${man_page}.gz
    DEPENDS ${man_source}
    COMMENT "Making ${name}'s man page"
    VERBATIM)
  list(APPEND man_pages ${man_page}.gz)
endforeach()
add_custom_target(man-page ALL DEPENDS ${man_pages})

# Debian's changelog, whose newest entry is this version's. Its date is the release's in the
# AppStream metadata too.
set(KELO_DEBIAN_REVISION 1)
set(changelog_source ${PROJECT_SOURCE_DIR}/docs/debian/changelog)
set(changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 -n -c ${changelog_source} > ${changelog}
  DEPENDS ${changelog_source}
  COMMENT "Compressing Debian's changelog"
  VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${changelog})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})
file(STRINGS ${changelog_source} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${changelog_source}: the newest entry's trailer has no date")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^(.)$" "0\\1" month ${month})
string(REGEX REPLACE "^(.)$" "0\\1" day ${day})
set(KELO_RELEASE_DATE ${year}-${month}-${day})

# AppStream names the application in reverse-DNS form, after the project's site; the desktop
# entry keeps its name, kelo.desktop, which the metadata names as what launches it.
set(KELO_HOMEPAGE https://www.kelo-games.example)
set(KELO_APPSTREAM_ID example.kelo_games.kelo)
set(metainfo ${CMAKE_BINARY_DIR}/${KELO_APPSTREAM_ID}.metainfo.xml)
configure_file(ui/desktop/kelo.metainfo.xml.in ${metainfo} @ONLY)

install(TARGETS kelo-pack RUNTIME DESTINATION bin)
install(FILES ${man_pages} DESTINATION share/man/man1)
install(FILES README.md ${KELO_LICENCE_FILES} docs/debian/copyright ${changelog}
  DESTINATION share/doc/kelo)
install(FILES docs/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME kelo)
install(FILES docs/screenshot.png docs/screenshot-playing.png docs/screenshot-movie.png
  docs/screenshot-damaged.png docs/screenshot-damaged-zh.png docs/screenshot-report.png DESTINATION share/doc/kelo/docs)
if(KELO_UI)
  # Copied byte for byte: an installed target may have its run path rewritten, and a player whose
  # size differs from the one it records would look for its pack in the wrong place.
  install(PROGRAMS $<TARGET_FILE:kelo> DESTINATION lib/kelo)
  # A link, not a copy: the player finds its pack (none, for the unbound one) in its own file.
  set(player_link ${CMAKE_BINARY_DIR}/kelo-link)
  file(CREATE_LINK ../lib/kelo/kelo ${player_link} SYMBOLIC)
  install(FILES ${player_link} DESTINATION bin RENAME kelo)
  # Debian's triggers bring the desktop's MIME and application caches up to date.
  install(FILES ${KELO_DESKTOP_ENTRY} DESTINATION share/applications)
  install(FILES ui/desktop/kelo.xml DESTINATION share/mime/packages)
  install(FILES ${KELO_ICON_FILE} DESTINATION share/icons/hicolor/256x256/apps)
  install(FILES ${metainfo} DESTINATION share/metainfo)
endif()
if(KELO_DEMO)
  install(FILES ${KELO_DEMO_DIR}/games.pak DESTINATION share/kelo/demo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELO_DEBIAN_REVISION})
set(CPACK_PACKAGE_VENDOR "the Kelo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for packs of small Flash games, and the tool that makes them")
set(CPACK_PACKAGE_DESCRIPTION "Kelo plays packs of small Flash games: a publisher appends a game
pack (the movies, their thumbnails and a catalogue) to the player and ships
one executable, which lists the games with their thumbnails and plays them
with Ruffle inside Qt WebEngine. This package holds kelo-pack, the
publishers' tool that makes, checks and binds packs, the player it binds
them to, and a demo pack.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Kelo developers <kelo@kelo-games.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KELO_HOMEPAGE})
# Not games: Debian keeps that section for games, installed in /usr/games, and the package
# holds no game but a player of them, and kelo-pack, a tool for publishers, in /usr/bin. The
# desktop entry still lists the player among the games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the two programs link, as dpkg-shlibdeps finds them (with Qt WebEngine's page
# process, libqt6webenginecore6-bin, which its shlibs name; its resources and Mesa's GL driver
# come with the libraries' own dependencies), and
# what no linker sees: Qt's platform plugins, which open the window on X11, and fonts. Games
# write their text in Windows' fonts, which the player page (ui/player/fonts.js) draws in
# installed fonts of the same kind: a Hei (sans) Chinese font, which the window's own Chinese
# texts need too (boxes without one), a Song (serif) Chinese font, and fonts metric-compatible
# with Arial, Times New Roman and Courier New; a Kai font only where one is to be had. A traced
# run of a bound player opens nothing else it needs outside these packages and what they
# depend on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-wqy-zenhei | fonts-noto-cjk, fonts-arphic-uming | fonts-noto-cjk, \
fonts-liberation2 | fonts-liberation")
# kelo-pack plays games for verify --play, thumbnail --from-movie and picture: auto on a virtual
# screen of their own: xvfb-run, and xauth, which it uses.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-ukai, xvfb, xauth")
include(CPack)
