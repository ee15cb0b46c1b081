#!/usr/bin/env bash
# Extracts every text the code marks with Tr() or TrFormat() into the template po/kelo.pot, and
# merges it into po/zh_CN.po, where new messages then wait for their translation (the test
# po.every_message_translated fails until each has one).
set -euo pipefail
cd "$(dirname "$0")/.."
# The programs' own sources; tests and fuzz targets say nothing to users.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v -e '^tests/' -e '^fuzz/' -e '^bench/' | sort)
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrFormat:1 \
  --add-comments=TRANSLATORS: --sort-by-file --package-name=Kelo \
  --msgid-bugs-address=kelo@kelo-games.example -o po/kelo.pot "${sources[@]}"
# The desktop entry's texts, which msgfmt --desktop translates at build time.
xgettext --language=Desktop --join-existing --sort-by-file -o po/kelo.pot ui/desktop/kelo.desktop.in
if [ -f po/zh_CN.po ]; then
  msgmerge --quiet --update --backup=none --sort-by-file --no-fuzzy-matching po/zh_CN.po po/kelo.pot
else
  msginit --no-translator --locale=zh_CN.UTF-8 -i po/kelo.pot -o po/zh_CN.po
fi
