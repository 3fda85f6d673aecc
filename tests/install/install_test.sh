#!/usr/bin/env bash
# Checks the installed tree of Movra: what `cmake --install` puts where, that the installed
# programs run from a fresh home with nothing but that tree, that the desktop's files pass their
# validators, and what the Debian package holds.
#
# Usage: install_test.sh CHECK BUILD_DIR SOURCE_DIR STAGE_DIR
#   CHECK is one of: stage tree scanner window desktop manpages completion package
#   STAGE_DIR is the DESTDIR that the "stage" check installs into and the others read.
# Exits 0 when the check passed, 1 when it failed, 77 when it cannot run here (with the reason).
set -euo pipefail

check=$1
build_dir=$2
source_dir=$3
stage=$4
prefix=/usr
root=$stage$prefix
app_id=org.movra.Movra
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
skip() {
    echo "SKIP: $*"
    exit 77
}
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup-deps test installs it)"
    done
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$check: $failures failure(s)" >&2
        exit 1
    fi
    echo "$check: ok"
}
need_stage() {
    [ -x "$root/bin/movra" ] || { echo "FAIL: nothing installed in $stage (the stage check runs first)" >&2; exit 1; }
}
# Runs a command as a fresh user would: an empty home, no data directories, no override of the
# Windows directory. It takes the place of the (sub)shell it runs in, so call it in one.
fresh_env() {
    local home=$1
    shift
    exec env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" LANG=C.UTF-8 "$@"
}

# What an installed program prints, run as fresh_env runs it, without a display.
fresh_env_output() {
    local home
    home=$(mktemp -d)
    (fresh_env "$home" QT_QPA_PLATFORM=offscreen "$@") 2>&1
    rm -rf "$home"
}

# Every file the installation holds, relative to the prefix, and the mode it must have.
expected_files() {
    cat <<LIST
755 bin/movra
755 bin/movra-scan
644 share/applications/$app_id.desktop
644 share/bash-completion/completions/movra-scan
644 share/doc/movra/changelog.gz
644 share/doc/movra/copyright
644 share/icons/hicolor/128x128/apps/$app_id.png
644 share/icons/hicolor/16x16/apps/$app_id.png
644 share/icons/hicolor/22x22/apps/$app_id.png
644 share/icons/hicolor/24x24/apps/$app_id.png
644 share/icons/hicolor/256x256/apps/$app_id.png
644 share/icons/hicolor/32x32/apps/$app_id.png
644 share/icons/hicolor/48x48/apps/$app_id.png
644 share/icons/hicolor/64x64/apps/$app_id.png
644 share/icons/hicolor/scalable/apps/$app_id.svg
644 share/man/man1/movra-scan.1.gz
644 share/man/man1/movra.1.gz
644 share/locale/de/LC_MESSAGES/movra-scan.mo
644 share/locale/fr/LC_MESSAGES/movra-scan.mo
644 share/metainfo/$app_id.metainfo.xml
644 share/movra/ZBASWFTE.FOT
644 share/movra/translations/movra_de.qm
644 share/movra/translations/movra_fr.qm
LIST
}

# Starts an installed movra under a virtual X display and tells what it showed: "font-error"
# when the marker font's error box came up, "help" when the window answered Alt+H with its help
# topic, or what else happened; the program's output goes to the file $3. Runs inside xvfb-run.
probe_window() {
    local program=$1 home=$2 log=$3 answer=none window= pid=
    # The window runs inside a session bus of its own, as in a desktop session: without one, a
    # machine with dbus-x11 would start a bus for it that writes into the home. The program
    # writes its own process id, which owns its windows, beside the log. The bus keeps its files
    # in a runtime directory apart from the home, as a login's is.
    rm -f "$log.pid"
    local runtime
    runtime=$(mktemp -d)
    (fresh_env "$home" XDG_RUNTIME_DIR="$runtime" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" QT_QPA_PLATFORM=xcb \
        dbus-run-session -- sh -c 'echo $$ >"$0.pid"; exec "$1"' "$log" "$program" >"$log" 2>&1) &
    local session=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$log.pid" ] && break
        sleep 0.05
    done
    pid=$(cat "$log.pid" 2>/dev/null) || pid=$session
    for ((i = 0; i < 300; i++)); do
        if xdotool search --all --pid "$pid" --onlyvisible --name '^Error$' >/dev/null 2>&1; then
            answer=font-error
            break
        fi
        window=$(xdotool search --all --pid "$pid" --onlyvisible --name '^Movra 2\.0 for Windows$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || { answer=exited; break; }
        sleep 0.1
    done
    if [ "$answer" = none ] && [ -n "$window" ]; then
        xdotool windowfocus --sync "$window" && xdotool key --clearmodifiers alt+h
        answer=no-help
        for ((i = 0; i < 200; i++)); do
            # The error box may come up after the window itself.
            if xdotool search --all --pid "$pid" --onlyvisible --name '^Error$' >/dev/null 2>&1; then
                answer=font-error
                break
            fi
            if xdotool search --all --pid "$pid" --onlyvisible --name '^The Movra window$' >/dev/null 2>&1; then
                answer=help
                break
            fi
            sleep 0.1
        done
    fi
    kill "$pid" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
    rm -rf "$runtime"
    echo "$answer"
}

case $check in
stage)
    rm -rf "$stage"
    DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >/dev/null
    [ -x "$root/bin/movra" ] || fail "the installation holds no $prefix/bin/movra"
    ;;

tree)
    need_stage
    expected=$(expected_files | awk '{print $2}' | sort)
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    if [ "$expected" != "$actual" ]; then
        fail "the installed files differ from the list (< missing, > not expected):"
        diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' >&2 || true
    fi
    while read -r mode file; do
        [ -e "$root/$file" ] || continue
        actual_mode=$(stat -c %a "$root/$file")
        [ "$actual_mode" = "$mode" ] || fail "$file has mode $actual_mode, not $mode"
    done < <(expected_files)
    # Directories are searchable by everyone.
    while read -r dir; do
        fail "directory $dir has mode $(stat -c %a "$dir")"
    done < <(find "$stage" -type d ! -perm -0755)
    cmp -s "$source_dir/resources/fonts/ZBASWFTE.FOT" "$root/share/movra/ZBASWFTE.FOT" ||
        fail "the installed marker font is not the one in resources/fonts"
    for file in share/man/man1/movra.1.gz share/man/man1/movra-scan.1.gz share/doc/movra/changelog.gz; do
        gzip -t "$root/$file" 2>/dev/null || fail "$file is not a valid gzip file"
    done
    # The programs find their data relative to their own directory; a search path built in
    # would load libraries from wherever the build tree was.
    for program in movra movra-scan; do
        if readelf -d "$root/bin/$program" | grep -Eq 'RPATH|RUNPATH'; then
            fail "$program carries a library search path"
        fi
    done
    ;;

scanner)
    need_stage
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    output=$(fresh_env "$home" "$root/bin/movra-scan" --version 2>&1) || fail "movra-scan --version exited with $?"
    [[ $output == *"$version"* ]] || fail "movra-scan --version printed '$output', without the version $version"
    mkdir "$home/tree"
    printf 'x' >"$home/tree/one-byte"
    output=$(fresh_env "$home" "$root/bin/movra-scan" --json "$home/tree" 2>&1) || fail "the installed movra-scan could not scan a folder: $output"
    [[ $output == *'"files": 1'* || $output == *'"files":1'* ]] || fail "the installed movra-scan did not count the one file: $output"
    # Both programs find their installed catalogues: German throughout, the C library's text
    # of the error included.
    if command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ] &&
        localedef -i de_DE -f UTF-8 "$home/de_DE.UTF-8" 2>/dev/null; then
        output=$(fresh_env "$home" LOCPATH="$home" LC_ALL=de_DE.UTF-8 "$root/bin/movra-scan" "$home/none" 2>&1) && fail "movra-scan scanned a missing folder"
        [[ $output == "movra-scan: '$home/none' kann nicht geöffnet werden: Datei oder Verzeichnis nicht gefunden" ]] ||
            [[ $output == "movra-scan: '$home/none' kann nicht geöffnet werden: "* && ! -e /usr/share/locale/de/LC_MESSAGES/libc.mo ]] ||
            fail "the installed movra-scan under German said: $output"
        output=$(fresh_env "$home" LOCPATH="$home" LC_ALL=de_DE.UTF-8 "$root/bin/movra" --help 2>&1) || fail "movra --help exited with $?"
        [[ $output == *"Zeigt, wie viel vom Platz eines Datenträgers"*"Zeigt Hilfe zu den Kommandozeilenoptionen an."* ]] ||
            fail "the installed movra --help under German, with Qt's own texts, said: $output"
    else
        echo "no German locale can be compiled here (localedef, locales): its catalogues are not checked"
    fi
    ;;

window)
    need_stage
    need xvfb-run xdotool dbus-run-session
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # The installed tree moved whole to another directory, which it must not notice; and the same
    # tree without its marker font, which shows that the probe sees a font error when there is one.
    mkdir "$work/installed" "$work/broken"
    cp -a "$root/." "$work/installed/"
    cp -a "$root/." "$work/broken/"
    rm "$work/broken/share/movra/ZBASWFTE.FOT"
    mkdir -m 700 "$work/home" "$work/home-again" "$work/home-build"
    results=$(xvfb-run -a -s '-screen 0 1024x768x24' \
        "$0" window-probes "$build_dir" "$source_dir" "$stage" "$work" 2>&1) ||
        fail "xvfb-run failed: $results"
    echo "$results"
    if [[ $results != *"installed=help"* ]]; then
        fail "the installed movra, started from an empty home, did not show its window and its help without a font error; its output:"
        cat "$work/installed.log" >&2
    fi
    # The build tree's program finds the font where the build put it, with nothing installed.
    if [[ $results != *"build-tree=help"* ]]; then
        fail "the build tree's movra, started from an empty home, did not show its window and its help without a font error; its output:"
        cat "$work/build-tree.log" >&2
    fi
    [[ $results == *"without-font=font-error"* ]] ||
        fail "without its marker font the installed movra showed no font error (the probe cannot tell)"
    # Started by a new user, the program leaves the home as it found it.
    created=$(cd "$work/home" && find . -mindepth 1)
    [ -z "$created" ] || fail "the installed movra wrote into the fresh home: $created"
    ;;

window-probes)
    # Run by the window check inside xvfb-run, with the work directory as $5.
    work=$5
    echo "installed=$(probe_window "$work/installed/bin/movra" "$work/home" "$work/installed.log")"
    echo "without-font=$(probe_window "$work/broken/bin/movra" "$work/home-again" "$work/broken.log")"
    echo "build-tree=$(probe_window "$build_dir/app/movra" "$work/home-build" "$work/build-tree.log")"
    exit 0
    ;;

desktop)
    need_stage
    need desktop-file-validate appstreamcli
    desktop=$root/share/applications/$app_id.desktop
    metainfo=$root/share/metainfo/$app_id.metainfo.xml
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $app_id.metainfo.xml"
    # One id for the entry, the icon and the metadata, and an entry that starts the program.
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"
    # It takes a folder, so that a file manager's "Open with Movra" starts it on that folder.
    grep -qx "Exec=movra %f" "$desktop" || fail "the desktop entry does not start movra on a path"
    grep -qx "MimeType=inode/directory;" "$desktop" || fail "the desktop entry does not open folders"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metadata does not launch $app_id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata has no release $version"
    grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata has no screenshot"
    ;;

manpages)
    need_stage
    need man
    for page in movra movra-scan; do
        file=$root/share/man/man1/$page.1.gz
        warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1.gz failed"
        [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
        text=$(MANWIDTH=200 man -l "$file" 2>/dev/null)
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS; do
            grep -q "^$section" <<<"$text" || fail "$page(1) has no $section section"
        done
        [[ $text == *"Movra $version"* ]] || fail "$page(1) does not name the version $version"
    done
    # Each page's OPTIONS items are the options that its program's --help lists: every short and
    # long name, with a value where the help gives one, and nothing the help does not know. The
    # page names the program's --version line and shows no markup left unrendered ("-j_N_").
    for page in movra movra-scan; do
        text=$(MANWIDTH=200 man -l "$root/share/man/man1/$page.1.gz" 2>/dev/null)
        help=$(fresh_env_output "$root/bin/$page" --help)
        # "  -j, --jobs N    walk ..." gives "-j" and "--jobs N"; Qt writes the value as "<N>".
        help_names=$(grep -E '^ {2,6}-' <<<"$help" | sed -E 's/^ +//; s/  .*$//; s/, /\n/g; s/[<>]//g')
        # "       -j N, --jobs N, --jobs=N" gives "-j N", "--jobs N" and "--jobs N".
        page_names=$(awk '/^OPTIONS/ { inside = 1; next } /^[A-Z]/ { inside = 0 } inside' <<<"$text" |
            grep -E '^ {7}-' | sed -E 's/^ +//; s/, /\n/g; s/=/ /')
        [ -n "$help_names" ] || fail "$page --help lists no options"
        while read -r name value; do
            [ -n "$name" ] || continue
            grep -qE -- "^$name( |$)" <<<"$page_names" || fail "$page(1) has no item for $name"
            if [ -n "$value" ]; then
                grep -qE -- "^$name [^ ]" <<<"$page_names" || fail "$page(1) gives $name no value, --help gives $value"
            fi
        done <<<"$help_names"
        while read -r name value; do
            [ -n "$name" ] || continue
            grep -qE -- "^$name( |$)" <<<"$help_names" || fail "$page(1) describes $name, which $page --help does not list"
        done <<<"$page_names"
        version_line=$(fresh_env_output "$root/bin/$page" --version)
        [[ $text == *"$version_line"* ]] || fail "$page(1) does not give the version line '$version_line'"
        ! grep -nE '[A-Za-z]_[A-Za-z]+_([^A-Za-z_]|$)|\*[A-Za-z-]+\*' <<<"$text" >&2 ||
            fail "$page(1) shows markup that was not rendered (the lines above)"
    done
    # Every option that movra-scan --help lists is in its completion.
    completion=$(cat "$root/share/bash-completion/completions/movra-scan")
    options=$("$root/bin/movra-scan" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u)
    for option in $options; do
        grep -qE -- "(^|[ '])$option([ ']|$)" <<<"$completion" || fail "the completion does not offer $option"
    done
    text=$(MANWIDTH=200 man -l "$root/share/man/man1/movra-scan.1.gz" 2>/dev/null)
    grep -q 'EXIT STATUS' <<<"$text" || fail "movra-scan(1) has no EXIT STATUS section"
    for member in path root files total_bytes rows slack_percent unreadable_dirs partial; do
        grep -qw -- "$member" <<<"$text" || fail "movra-scan(1) does not name the JSON member $member"
    done
    ;;

completion)
    need_stage
    need python3
    probe=$(mktemp -d)
    trap 'rm -rf "$probe"' EXIT
    mkdir -p "$probe/cards/sd" "$probe/cards/usb"
    touch "$probe/cards/notes.txt"
    # Typed into a real interactive bash: the keys (\t is the Tab key), then the words that the
    # line holds. A value right after "=" must not repeat the "=" (--jobs==4 is refused).
    python3 "$source_dir/tests/install/complete_in_bash.py" \
        "$root/share/bash-completion/completions/movra-scan" "$probe" \
        "movra-scan --cl\t|movra-scan --cluster-sizes" \
        "movra-scan --cluster-sizes 4K,3\t|movra-scan --cluster-sizes 4K,32K" \
        "movra-scan --cluster-sizes=4K,3\t|movra-scan --cluster-sizes=4K,32K" \
        "movra-scan --cluster-sizes=\t4K|movra-scan --cluster-sizes=4K" \
        "movra-scan --at 6\t|movra-scan --at 64K" \
        "movra-scan --at=6\t|movra-scan --at=64K" \
        "movra-scan --jobs=\t4|movra-scan --jobs=4" \
        "movra-scan --top=\t5|movra-scan --top=5" \
        "movra-scan --csv=r\t|movra-scan --csv=rows" \
        "movra-scan --csv=\tsizes|movra-scan --csv=sizes" \
        "movra-scan --target ex\t|movra-scan --target exfat:" \
        "movra-scan --target cards/u\t|movra-scan --target cards/usb/" \
        "movra-scan --recommend f\t|movra-scan --recommend fat" \
        "movra-scan --csv s\t|movra-scan --csv sizes" \
        "movra-scan --load cards/n\t|movra-scan --load cards/notes.txt" \
        "movra-scan --merge cards/n\t|movra-scan --merge cards/notes.txt" \
        "movra-scan --merge cards/notes.txt --to\t|movra-scan --merge cards/notes.txt --top" \
        "movra-scan -j 8\t|movra-scan -j 8" \
        "movra-scan --json cards/u\t|movra-scan --json cards/usb/" \
        "movra-scan -- cards/s\t|movra-scan -- cards/sd/" ||
        fail "the completion leaves wrong lines in an interactive bash"
    ;;

package)
    need cpack dpkg-deb dpkg-shlibdeps lintian
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    (cd "$build_dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack failed"; finish; }
    arch=$(dpkg --print-architecture)
    deb=$out/movra_${version}_${arch}.deb
    [ -f "$deb" ] || { fail "cpack wrote no movra_${version}_${arch}.deb"; finish; }
    echo "Contents of $(basename "$deb"):"
    dpkg-deb -c "$deb"
    dpkg-deb -I "$deb"
    # The package holds what the installation holds, below /usr, and the checker's notes.
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
    expected=$( (expected_files | awk '{print $2}'; echo share/lintian/overrides/movra) | sort)
    if [ "$listed" != "$expected" ]; then
        fail "the package's files differ from the list (< missing, > not expected):"
        diff <(echo "$expected") <(echo "$listed") | grep '^[<>]' >&2 || true
    fi
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | head -3)
    [ -z "$owners" ] || fail "files not owned by root: $owners"
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins fonts-liberation fonts-dejavu-core libc6; do
        [[ $depends == *"$package"* ]] || fail "the package does not depend on $package: $depends"
    done
    # Built with the distribution's hardening: relocations read-only and bound at start, the
    # stack protector and the checked calls of _FORTIFY_SOURCE.
    if command -v readelf >/dev/null; then
        dpkg-deb -x "$deb" "$out/unpacked"
        for program in movra movra-scan; do
            binary=$out/unpacked/usr/bin/$program
            readelf -d "$binary" | grep -q 'BIND_NOW' || fail "$program is not linked with BIND_NOW"
            readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$program has no read-only relocations"
            symbols=$(readelf --dyn-syms -W "$binary")
            grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program is built without the stack protector"
            grep -qE '__[a-z]+_chk(@| )' <<<"$symbols" || fail "$program is built without _FORTIFY_SOURCE"
        done
    fi
    report=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian reports errors: $report"
    echo "lintian: ${report:-no tags}"
    ;;

*)
    echo "unknown check '$check'" >&2
    exit 2
    ;;
esac
finish
