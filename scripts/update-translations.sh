#!/usr/bin/env bash
# Brings the console's translation files (console/translations/*.ts) up to date with the texts in
# tr() and QCoreApplication::translate() across the Qt layers, through Qt's lupdate (the
# update_translations target): new texts come in unfinished, for Qt Linguist; texts no longer in
# the code go. Compiles nothing. `scripts/update-translations.sh PRESET` uses another configure
# preset than test.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-test}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target update_translations
