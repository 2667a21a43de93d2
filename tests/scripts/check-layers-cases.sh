#!/usr/bin/env bash
# The layer check on small trees of its own: a clean tree passes, and each kind of fault is named with its file and
# line and fails the check. Then the repository itself.
#   check-layers-cases.sh SCRIPT REPOSITORY
set -euo pipefail

script=$1 repository=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree with one file per layer, each including the one below it, and main.cpp including the top.
make_tree() {
    local root=$1
    mkdir -p "$root"/VellmarkKit "$root"/source/{foundation,platform,model,misc,view/BottomButtonViews,controller}
    echo '#pragma once' >"$root/VellmarkKit/Kit.h"
    printf '#pragma once\n#include "Kit.h"\n' >"$root/source/foundation/Base.h"
    printf '#pragma once\n#include "Base.h"\n' >"$root/source/platform/Service.h"
    printf '#pragma once\n#include "Service.h"\n#include <QString>\n' >"$root/source/model/Tree.h"
    printf '#include "Tree.h"\n#include "Generated.moc"\n' >"$root/source/model/Tree.cpp"
    printf '#pragma once\n#include "Tree.h"\n' >"$root/source/misc/Report.h"
    printf '#pragma once\n#include "Report.h"\n' >"$root/source/view/BottomButtonViews/Button.h"
    printf '#pragma once\n#include "Button.h"\n' >"$root/source/controller/App.h"
    printf '#include "App.h"\n' >"$root/source/main.cpp"
}

# expect NAME STATUS PATTERN: the check on the tree in $scratch/NAME exits with STATUS and prints PATTERN.
expect() {
    local name=$1 status=$2 pattern=$3 output actual=0
    output=$("$script" "$scratch/$name" 2>&1) || actual=$?
    if [[ "$actual" != "$status" ]] || ! grep -qE -- "$pattern" <<<"$output"; then
        echo "FAIL $name: exit $actual (wanted $status), output:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "PASS $name"
    fi
}

make_tree "$scratch/clean"
expect clean 0 'no include goes up a layer'

make_tree "$scratch/upward"
printf '#pragma once\n#include "Base.h"\n\n  #  include "Report.h"\n' >"$scratch/upward/source/platform/Service.h"
expect upward 1 '^source/platform/Service.h:4: platform includes Report.h from misc \(source/misc\)$'

make_tree "$scratch/subfolder"
printf '#include "Button.h"\n' >"$scratch/subfolder/source/misc/Report.cpp"
expect subfolder 1 '^source/misc/Report.cpp:1: misc includes Button.h from view \(source/view/BottomButtonViews\)$'

make_tree "$scratch/kit"
printf '#pragma once\n#include "Base.h"\n' >"$scratch/kit/VellmarkKit/Kit2.h"
expect kit 1 'VellmarkKit/Kit2.h:2: VellmarkKit includes Base.h from foundation'

make_tree "$scratch/stray"
mkdir -p "$scratch/stray/source/extras"
printf '#include "Tree.h"\n' >"$scratch/stray/source/extras/Extra.cpp"
expect stray 1 '^source/extras: a code folder in no layer$'

make_tree "$scratch/twice"
echo '#pragma once' >"$scratch/twice/source/view/Tree.h"
expect twice 1 'the header name Tree.h is also in source/'

expect_repository() {
    local output actual=0
    output=$("$script" "$repository" 2>&1) || actual=$?
    if [[ "$actual" != 0 ]]; then
        echo "FAIL repository:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "PASS repository: $output"
    fi
}
expect_repository

exit $((failures > 0))
