#!/usr/bin/env bash
# Mutation run: each mutant below is a copy of the game with one rule broken
# (a line changed, or a few lines for one fault). Every mutant is applied to a
# scratch copy of the tree, rebuilt incrementally and put through the tests of
# its folder (src/combat/frame.cpp -> the tests in tests/combat/). A mutant that
# some test fails on is caught; one that passes every test is a rule the tests
# do not hold. Run it after changing a rule of the game or the tests of one; it
# takes minutes and is not part of CI.
#
#   scripts/mutate.sh                 the working tree as it stands
#   scripts/mutate.sh --rev main~3    a commit instead
#   scripts/mutate.sh --only initMatch --keep /tmp/mutants
#
# Options: --rev REV (test a commit), --only TEXT (mutants whose name holds
# TEXT), --keep DIR (scratch directory kept and reused for its build), -j N
# (build jobs, 8 at most on a shared machine). Exit status 0 only when every
# mutant was applied and caught.
#
# The table: `mutant NAME FILE PATTERN REPLACEMENT [NTH]` starts a mutant whose
# edit replaces PATTERN (a fixed string) by REPLACEMENT in the one line of FILE
# that holds it (or in the NTH such line); `also FILE PATTERN REPLACEMENT [NTH]`
# adds another edit to the same mutant. Every edit finds its line in the
# unchanged file. A pattern that is no longer found, or found on several lines
# without NTH, is reported as "pattern missing": the table needs mending, the
# code may have moved.
set -euo pipefail

names=() e_mutant=() e_file=() e_pattern=() e_replacement=() e_nth=()
mutant() {
    names+=("$1")
    also "${@:2}"
}
also() {
    e_mutant+=("$((${#names[@]} - 1))")
    e_file+=("$1")
    e_pattern+=("$2")
    e_replacement+=("$3")
    e_nth+=("${4:-}")
}

# --- The match's start values --------------------------------------------------
M=src/core/match_state.cpp
mutant initMatch-keeps-accelerating $M 's.accelerating = s.FALSE;' ''
mutant initMatch-keeps-torpedoesSpent $M 's.torpedoesSpent = s.FALSE;' ''
mutant initMatch-keeps-shieldOn $M 's.shieldOn = s.FALSE;' ''
mutant initMatch-keeps-rearTorpedoActive $M 's.rearTorpedoActive = s.FALSE;' ''
mutant initMatch-keeps-enemyPhaserSeen $M 's.enemyPhaserSeen = s.FALSE;' ''
mutant initMatch-resets-speedStep $M 's.turnStep = 1;' 's.turnStep = 1; s.speedStep = 0;'
mutant initMatch-resets-pages $M 's.speed = 0;' 's.speed = 0; s.activePage = s.visualPage = 0;'

# --- The frame: the opponent's weapons, the order of drawing -------------------
F=src/combat/frame.cpp
mutant enemyTorpedo-blue-disc $F 'fillArea(tx, ty, 4,' 'fillArea(tx, ty, toColour(s.enemyTorpedoColour),'
mutant enemyTorpedo-radius-5 $F 'drawCircle(tx, ty, 4,' 'drawCircle(tx, ty, 5,'
mutant enemyShield-on-own-tank $F 'drawCircle(s.enemyX, s.enemyY,' 'drawCircle(s.ownX, s.ownY,'
mutant enemyShield-radius-30 $F 's.enemyX, s.enemyY, s.phaserHitRadius' 's.enemyX, s.enemyY, s.hitRadius'
mutant enemyBeam-from-own-tank $F 'drawLine(s.enemyX, s.enemyY,' 'drawLine(s.ownX, s.ownY,'
mutant statusLine-after-own-tank $F '    drawStatusLine();' ''
also $F 'd.drawShape(s.ownMove + s.ownHullShape + s.ownMarkShape);' \
    'd.drawShape(s.ownMove + s.ownHullShape + s.ownMarkShape); drawStatusLine();'

# --- The phaser ----------------------------------------------------------------
P=src/combat/phaser.cpp
mutant phaser-segments-not-from-rounded-tip $P 's.phaserMove + "C14 U10"' 'std::string("C14 U10")'

# --- The match end: the loser's marks ------------------------------------------
E=src/combat/match_end.cpp
mutant marks-at-once-then-two-seconds $E 'waitSeconds(1);' 'serialLine().sendText(1, s.outgoing);' 1
also $E 'waitSeconds(1);' 'waitSeconds(2);' 2
also $E 'serialLine().sendText(1, s.outgoing);' '' 2

# --- The line: set-up, terminal mode, reception --------------------------------
mutant lineSetUp-even-parity-7-bits src/link/line_setup.cpp '",N,8,1"' '",E,7,1"'
T=src/link/terminal.cpp
mutant altX-closes-the-line-before-the-title $T 'showTitle();' 'line.closeLine();'
also $T 'line.closeLine();' 'showTitle();'
mutant received-heading-rounded src/link/receive_state.cpp \
    's.enemyHeading = toSingle(textToNumber(s.fieldC));' \
    's.enemyHeading = toSingle(std::nearbyint(textToNumber(s.fieldC)));'

# --- The shape language: pen rounding, scale, rotation -------------------------
S=src/machine/shape.cpp
mutant shape-scale-product-wide $S 'dx = static_cast<std::int16_t>(dx * scale_) / 4;' 'dx = (dx * scale_) / 4;'
also $S 'dy = static_cast<std::int16_t>(dy * scale_) / 4;' 'dy = (dy * scale_) / 4;'
mutant pen-whole-part-truncated $S 'return v >= 0 ? v / 256 : -((-v + 255) / 256);' 'return v / 256;'
mutant pen-absolute-move-fraction-0 $S 'finishMove(x * 256 + 128, y * 256 + 128);' 'finishMove(x * 256, y * 256);'
mutant rotation-aspect-inverted $S 'rotXfromY_ = static_cast<float>(s / aspect);' \
    'rotXfromY_ = static_cast<float>(s * aspect);'
mutant reference-halves-up src/machine/macro_reader.cpp \
    'return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;' 'return below + 1.0;'

# --- Drawing: the circle's aspect, the line rule's end points ------------------
D=src/machine/draw.cpp
mutant circle-no-aspect $D 'return (t * aspect256 + 128) / 256;' 'return t;'
mutant circle-aspect-truncated $D 'return (t * aspect256 + 128) / 256;' 'return (t * aspect256) / 256;'
mutant circle-radius-halves-up $D 'std::nearbyint(radius)' 'std::round(radius)'
mutant line-shallow-drops-last-point $D 'for (int i = 0; i <= dx; ++i) {' 'for (int i = 0; i < dx; ++i) {'
mutant line-steep-drops-last-point $D 'for (int i = 0; i <= a; ++i) {' 'for (int i = 0; i < a; ++i) {'
mutant line-shallow-error-term $D 'int e = 4 * a - dx;' 'int e = 2 * a - dx;'
mutant line-steep-error-term $D 'int e = 4 * dx - a;' 'int e = 2 * dx - a;'

# --- The serial line's overflow rule, the random numbers -----------------------
L=src/machine/serial_line.cpp
mutant overflow-not-noted $L 'overflow = true;  // the byte is lost' 'continue;  // the byte is lost'
mutant overflow-at-511 $L 'if (count == ring.size()) {' 'if (count + 1 == ring.size()) {'
mutant overflow-not-reported $L 'return std::exchange(impl_->overflow, false);' 'return false;'
R=src/machine/random_source.cpp
mutant random-multiplier $R '= 0xFD43FD;' '= 0xFD43FF;'
mutant random-increment $R '= 0xC39EC3;' '= 0xC39EC5;'
mutant random-seed-drops-low-byte $R '(x_ & 0xFFu)' '0u'

# --- The frame limiter's place, the computer's defeat marks --------------------
W=src/program/match_loop.cpp
mutant frame-wait-before-the-keys $W 'if (session().frameWait) session().frameWait();' ''
also $W 'handleKeys();' 'if (session().frameWait) { session().frameWait(); } handleKeys();'
mutant frame-wait-between-send-and-receive $W 'if (session().frameWait) session().frameWait();' ''
also $W 'receiveState();' 'if (session().frameWait) { session().frameWait(); } receiveState();'
mutant computer-marks-on-its-fast-clock src/bot/opponent.cpp 'if (s.damage >= 100) clock_.keepPlayerPace(true);' '(void)s;'

# --- The run -------------------------------------------------------------------
rev="" only="" keep="" jobs=8
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rev) rev="$2"; shift 2 ;;
        --only) only="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        -j) jobs="$2"; shift 2 ;;
        -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "mutate.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

repo="$(cd "$(dirname "$0")/.." && pwd)"
if [[ -n "$keep" ]]; then
    scratch="$keep"
    mkdir -p "$scratch"
else
    scratch="$(mktemp -d /tmp/mutate-XXXXXX)"
    trap 'rm -rf "$scratch"' EXIT
fi
tree="$scratch/tree" build="$scratch/build" logs="$scratch/logs"
rm -rf "$tree" "$logs"
mkdir -p "$tree" "$logs"
# The scratch copy: never the checkout itself, so that no one builds a mutant.
if [[ -n "$rev" ]]; then
    git -C "$repo" archive "$rev" | tar -x -C "$tree"
else
    (cd "$repo" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -x -C "$tree"
fi

echo "mutate: building the scratch copy in $scratch" >&2
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_BENCHMARKS=OFF >"$logs/configure.log"
build_tests() { nice -n 10 cmake --build "$build" -j"$jobs" --target tankduels_tests >"$1" 2>&1; }
build_tests "$logs/build.log" || { echo "mutate: the unchanged tree does not build; see $logs/build.log" >&2; exit 2; }

# The gtest filter of the tests in one folder (not its subfolders).
folder_filter() {
    local dir="$tree/tests/$1"
    [[ -d "$dir" ]] || return 0
    grep -ho '^\(TEST\|TEST_F\|TEST_P\|TYPED_TEST\)( *[A-Za-z0-9_]*' "$dir"/*.cpp 2>/dev/null |
        sed 's/.*( *//' | sort -u | awk '{ printf "%s%s.*:*/%s.*", (NR > 1 ? ":" : ""), $1, $1 }' || true
}

# Runs a folder's tests within a time limit; prints the tests that failed (""
# when all passed). A mutant may make a wait endless: the limit ends it.
run_folder() {
    local filter="$1" log="$2" limit="${3:-600}" status=0
    (cd "$build" && nice -n 10 timeout "$limit" ./tankduels_tests --gtest_filter="$filter" </dev/null >"$log" 2>&1) || status=$?
    [[ $status -eq 0 ]] && return 0
    local failed
    failed="$(grep -o '^\[  FAILED  \] [A-Za-z0-9_/]*\.[A-Za-z0-9_/]*' "$log" | sed 's/^\[  FAILED  \] //' | sort -u || true)"
    if [[ -z "$failed" ]]; then
        local last
        last="$(grep -o '^\[ RUN      \] .*' "$log" | tail -1 | sed 's/^\[ RUN      \] //' || true)"
        if [[ $status -eq 124 ]]; then failed="${last:-?} (hung)"; else failed="${last:-?} (crashed)"; fi
    fi
    echo "$failed"
}

folder_of() {
    local dir
    dir="$(dirname "${1#src/}")"
    echo "$dir"
}

# Every folder the table uses must pass unchanged, or no mutant can be judged;
# a mutant's run may take ten times as long as the unchanged one, and 30 s more.
declare -A checked=() limit=()
for i in "${!e_file[@]}"; do
    f="$(folder_of "${e_file[$i]}")"
    [[ -n "${checked[$f]:-}" ]] && continue
    checked[$f]=1
    filter="$(folder_filter "$f")"
    [[ -z "$filter" ]] && continue
    started=$SECONDS
    failed="$(run_folder "$filter" "$logs/baseline-${f//\//-}.log")"
    if [[ -n "$failed" ]]; then
        echo "mutate: the tests of $f fail without a mutant: $failed" >&2
        exit 2
    fi
    limit[$f]=$((30 + 10 * (SECONDS - started)))
done

# Line number of an edit's pattern in the unchanged file; empty when missing.
line_of() {
    local file="$1" pattern="$2" nth="$3" count
    [[ -f "$file" ]] || return 0
    count="$(PAT="$pattern" awk 'index($0, ENVIRON["PAT"]) { n++ } END { print n + 0 }' "$file")"
    if [[ -z "$nth" ]]; then
        [[ "$count" -eq 1 ]] || return 0
        nth=1
    fi
    PAT="$pattern" awk -v nth="$nth" 'index($0, ENVIRON["PAT"]) && ++n == nth { print NR }' "$file"
}

caught=0 surviving=0 broken=0
printf '%-40s %-30s %s\n' MUTANT FILE RESULT
for m in "${!names[@]}"; do
    name="${names[$m]}"
    [[ -n "$only" && "$name" != *"$only"* ]] && continue
    edits=()
    for i in "${!e_mutant[@]}"; do [[ "${e_mutant[$i]}" -eq "$m" ]] && edits+=("$i"); done
    first="${edits[0]}"
    file="${e_file[$first]}"
    # Find every edit's line before any is made.
    lines=() missing=""
    for i in "${edits[@]}"; do
        ln="$(line_of "$tree/${e_file[$i]}" "${e_pattern[$i]}" "${e_nth[$i]}")"
        [[ -z "$ln" ]] && missing="${e_pattern[$i]}"
        lines+=("$ln")
    done
    if [[ -n "$missing" ]]; then
        printf '%-40s %-30s %s\n' "$name" "$file" "PATTERN MISSING: $missing"
        broken=$((broken + 1))
        continue
    fi
    declare -A saved=()
    for k in "${!edits[@]}"; do
        i="${edits[$k]}"
        target="$tree/${e_file[$i]}"
        if [[ -z "${saved[$target]:-}" ]]; then
            cp -p "$target" "$target.unmutated"
            saved[$target]=1
        fi
        PAT="${e_pattern[$i]}" REP="${e_replacement[$i]}" awk -v n="${lines[$k]}" '
            NR == n { p = ENVIRON["PAT"]; at = index($0, p)
                      $0 = substr($0, 1, at - 1) ENVIRON["REP"] substr($0, at + length(p)) }
            { print }' "$target" >"$target.mutant"
        cat "$target.mutant" >"$target"
        rm -f "$target.mutant"
    done
    log="$logs/$name"
    for target in "${!saved[@]}"; do
        diff -u "$target.unmutated" "$target" >>"$log.diff" || true
    done
    folder="$(folder_of "$file")"
    filter="$(folder_filter "$folder")"
    if [[ -z "$filter" ]]; then
        printf '%-40s %-30s %s\n' "$name" "$file" "NO TESTS in tests/$folder"
        broken=$((broken + 1))
    elif ! build_tests "$log.build"; then
        printf '%-40s %-30s %s\n' "$name" "$file" "DOES NOT BUILD (see $log.build)"
        broken=$((broken + 1))
    else
        failed="$(run_folder "$filter" "$log.tests" "${limit[$folder]:-600}")"
        if [[ -n "$failed" ]]; then
            count="$(echo "$failed" | wc -l)"
            more=""
            [[ $count -gt 1 ]] && more=" (+$((count - 1)) more)"
            printf '%-40s %-30s %s\n' "$name" "$file" "caught by $(echo "$failed" | head -1)$more"
            caught=$((caught + 1))
        else
            printf '%-40s %-30s %s\n' "$name" "$file" "SURVIVES"
            surviving=$((surviving + 1))
        fi
    fi
    # Back to the unchanged file; its new time stamp rebuilds it with the next mutant.
    for target in "${!saved[@]}"; do
        cat "$target.unmutated" >"$target"
        rm -f "$target.unmutated"
    done
    unset saved
done

# A kept scratch build must not be left holding the last mutant.
[[ -n "$keep" ]] && build_tests "$logs/final-build.log"
echo "mutate: $caught caught, $surviving surviving, $broken not applied (pattern missing or no build)"
[[ $surviving -eq 0 && $broken -eq 0 ]]
