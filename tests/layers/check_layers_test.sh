#!/bin/sh
# The layer check on small trees: one that keeps every rule passes, and each include that breaks
# one rule (a file of that layer, the include) fails it and is named.
check=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

tree() {
    rm -rf "$work/src"
    mkdir -p "$work/src/core" "$work/src/scan" "$work/src/cli" "$work/src/app"
    printf '#include "core/walk.h"\n#include <vector>\n' >"$work/src/core/a.cpp"
    printf '#include "core/walk.h"\n' >"$work/src/scan/a.h"
    printf '#include "scan/a.h"\n#include "core/walk.h"\n' >"$work/src/cli/a.cpp"
    printf '#include "scan/a.h"\n#include <QWidget>\n#include "platform/label.h"\n' \
        >"$work/src/app/a.cpp"
}

tree
if ! "$check" "$work/src" >"$work/out"; then
    echo "a tree that keeps the layers failed:"
    cat "$work/out"
    failed=1
fi

while IFS='|' read -r file include; do
    tree
    printf '%s\n' "$include" >>"$work/src/$file"
    if "$check" "$work/src" >"$work/out"; then
        echo "not caught: $include in $file"
        failed=1
    elif ! grep -qF "$file" "$work/out"; then
        echo "caught but not named: $include in $file"
        failed=1
    fi
done <<'CASES'
core/a.cpp|#include "scan/a.h"
core/a.cpp|#include "cli/options.h"
core/a.cpp|#include "app/fitson.h"
core/a.cpp|#include <QString>
core/a.cpp|  #  include <QtCore/qglobal.h>
core/a.cpp|#include "platform/label.h"
scan/a.h|#include "cli/scanner.h"
scan/a.h|#include "app/savedscans.h"
scan/a.h|#include <QFile>
cli/a.cpp|#include "app/scanjob.h"
cli/a.cpp|#include <QCoreApplication>
app/a.cpp|#include "cli/savedscan.h"
CASES
exit $failed
