#!/usr/bin/env bash
# Makes in DIR the locales that the end-to-end tests run under and a machine
# seldom has installed: ja_JP.SJIS and ja_JP.eucJP (tests/e2e/locale_test.cpp)
# and en_US.UTF-8 (the runs in English). CTest runs it before those tests; it
# fails, saying which, when one cannot be made (package locales).
#   bash tests/make-locales.sh DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/legs/common.sh"
generate_locale "$1" ja_JP SHIFT_JIS ja_JP.SJIS
generate_locale "$1" ja_JP EUC-JP ja_JP.eucJP
generate_locale "$1" en_US UTF-8 en_US.UTF-8
