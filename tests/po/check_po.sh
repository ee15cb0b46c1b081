#!/usr/bin/env bash
# The message catalogues hold what the code says: the template is the one scripts/update-po.sh
# extracts from the sources now, and every one of its messages has a Chinese translation that is
# neither missing nor fuzzy.
set -euo pipefail
cd "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' |
  grep -v -e '^tests/' -e '^fuzz/' -e '^bench/' | sort)
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrFormat:1 \
  --add-comments=TRANSLATORS: --sort-by-file -o "$scratch/now.pot" "${sources[@]}"
xgettext --language=Desktop --join-existing --sort-by-file -o "$scratch/now.pot" \
  ui/desktop/kelo.desktop.in
# The messages of a catalogue, one a line, sorted; its header left out.
messages() {
  msgcat --no-location --no-wrap --sort-output "$1" | awk '
    /^msgid / { id = substr($0, 7); inId = 1; next }
    /^"/ && inId { id = id $0; next }
    /^msgstr/ { if (inId && id != "\"\"") print id; inId = 0 }'
}
if ! diff <(messages "$scratch/now.pot") <(messages po/kelo.pot) >"$scratch/diff"; then
  echo "po/kelo.pot is not what the sources say: run scripts/update-po.sh" >&2
  cat "$scratch/diff" >&2
  exit 1
fi
if ! msgcmp po/zh_CN.po po/kelo.pot 2>"$scratch/missing"; then
  echo "po/zh_CN.po lacks translations:" >&2
  cat "$scratch/missing" >&2
  exit 1
fi
fuzzy=$(msgattrib --only-fuzzy --no-obsolete po/zh_CN.po)
if [ -n "$fuzzy" ]; then
  echo "po/zh_CN.po has fuzzy translations, which are not used: check them and take off the mark" >&2
  echo "$fuzzy" >&2
  exit 1
fi
