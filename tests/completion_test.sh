#!/usr/bin/env bash
# Tests of kvdb's bash completion (completion/kvdb.bash), run in a scratch directory that holds
# KV.DAT, HOUSE.dat, notes.txt, backup.txt and the directory sub/.
#
#   completion_test.sh cases SOURCE_DIR
#       completes a table of command lines and compares the words offered with the expected
#       ones: on plain bash, and again with the bash-completion package loaded when it is
#       installed.
#   completion_test.sh help SOURCE_DIR KVDB
#       checks the completion against kvdb's own --help, command by command: the commands and
#       subcommands, every option, and what is offered for each positional argument of the
#       usage line and after each option. A command, option or argument added to kvdb without
#       its completion fails here.
set -uo pipefail
mode=$1 source_dir=$2 kvdb=${3:-}

bash_completion_library=/usr/share/bash-completion/bash_completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch KV.DAT HOUSE.dat notes.txt backup.txt
mkdir sub
failures=0

# Prints the words the completion offers for a command line that ends at the cursor, sorted,
# on one line. The words are split as readline splits them: at blanks, and '=' as a word of
# its own (it is in COMP_WORDBREAKS).
offered() {
    local line=$1 word
    COMP_WORDS=()
    for word in $line; do
        if [[ $word == ?*=* ]]; then
            COMP_WORDS+=("${word%%=*}" "=" "${word#*=}")
        else
            COMP_WORDS+=("$word")
        fi
    done
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _kvdb kvdb "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

sorted() { # WORDS: the words (blank-separated), sorted, on one line
    tr -s ' ' '\n' <<<"$1" | grep -v '^$' | LC_ALL=C sort | paste -sd ' '
}

expect() { # LINE EXPECTED-WORDS [WHY]
    local got want
    got=$(offered "$1")
    want=$(sorted "$2")
    if [[ $got != "$want" ]]; then
        printf 'FAIL %s: completing "%s"\n  expected: %s\n  offered:  %s\n' \
            "${3:-$setting}" "$1" "$want" "$got"
        failures=$((failures + 1))
    fi
}

slots=$(seq 1 25)
databases='HOUSE.dat KV.DAT sub'
files='HOUSE.dat KV.DAT backup.txt notes.txt sub'

run_cases() {
    # line                                                    words offered
    local cases=(
        'kvdb '                                               'check create dump link load remind restore run schedule upcoming'
        'kvdb re'                                             'remind restore'
        'kvdb -'                                              '-h --help --version'
        'kvdb schedule '                                      'add clear done edit export history import set show'
        'kvdb schedule s'                                     'set show'
        'kvdb schedule -'                                     '-h --help'
        'kvdb upcoming --'                                    '--date --days --help --json --wait'
        'kvdb remind --'                                      '--date --help --json --line --raw --utf8 --wait'
        'kvdb schedule set --'                                '--due --every --help --replace --text --wait'
        'kvdb schedule edit 4 --d'                            '--due'
        'kvdb schedule add --text Oil --every 7 --due today ' "$databases"
        'kvdb schedule history '                              "$slots"
        'kvdb schedule done 5 --f'                            '--force'
        'kvdb schedule import --a'                            '--allow-empty'
        'kvdb create -'                                       '-h --help --server --table'
        'kvdb schedule set '                                  "$slots"
        'kvdb schedule set 2'                                 '2 20 21 22 23 24 25'
        'kvdb schedule done '                                 "$slots"
        'kvdb schedule clear 1'                               '1 10 11 12 13 14 15 16 17 18 19'
        'kvdb schedule set 3 '                                "$databases"
        'kvdb schedule set --text Paint --every 0 --due today 4 K' 'KV.DAT'
        'kvdb schedule set 3 KV.DAT '                         ''
        'kvdb check '                                         "$databases"
        'kvdb create H'                                       'HOUSE.dat'
        'kvdb link --'                                        '--help --table'
        'kvdb link shop '                                     "$databases"
        'kvdb link shop --table kv_bay2 K'                    'KV.DAT'
        'kvdb dump s'                                         'sub'
        'kvdb upcoming --json K'                              'KV.DAT'
        'kvdb upcoming --days 7 '                             "$databases"
        'kvdb upcoming --days '                               ''
        'kvdb upcoming --date to'                             'today tomorrow'
        'kvdb upcoming --date=to'                             'today tomorrow'
        'kvdb schedule done 5 --date y'                       'yesterday'
        'kvdb schedule export --ical --'                      '--alarm-before --help --ical --name --wait'
        'kvdb upcoming --date=today '                         "$databases"
        'kvdb schedule done 5 --date tom'                     'tomorrow'
        'kvdb remind --wait 3 '                               "$databases"
        'kvdb load '                                          "$files"
        'kvdb load backup.txt '                               "$databases"
        'kvdb restore b'                                      'backup.txt'
        'kvdb run n'                                          'notes.txt'
        'kvdb schedule import notes.txt K'                    'KV.DAT'
        'kvdb schedule import --allow-empty n'                'notes.txt'
        'kvdb check KV.DAT '                                  ''
        'kvdb frobnicate '                                    ''
        'kvdb schedule frobnicate '                           ''
    )
    local i
    for ((i = 0; i < ${#cases[@]}; i += 2)); do expect "${cases[i]}" "${cases[i + 1]}"; done
}

# The words offered for a positional argument, by its name in kvdb's usage lines, and a value
# to type for it when the next one is completed.
offered_for_argument() {
    case $1 in
        SLOT) echo "$slots" ;;
        FILE | NEW-FILE) echo "$databases" ;;
        DUMP | SCRIPT | SCHEDULE-FILE) echo "$files" ;;
        SERVICE) echo '' ;;
        *) return 1 ;;
    esac
}
typed_for_argument() {
    case $1 in
        SLOT) echo 3 ;;
        FILE | NEW-FILE) echo KV.DAT ;;
        SERVICE) echo shop ;;
        *) echo notes.txt ;;
    esac
}

# Prints one line per section entry of a help text: "Subcommands" gives the command names,
# "Options" each option name and, after a space, its value type when it takes a value.
help_section() {
    awk -v section="$1:" '
        /^[A-Z][A-Za-z]*:$/ { inside = ($0 == section); next }
        /^$/ { next }
        inside && section == "Subcommands:" && /^  [a-z]/ { print $1 }
        inside && section == "Options:" && /^  -/ {
            type = ($2 ~ /^[A-Z]+(:[A-Z]+)*$/) ? " " $2 : ""
            n = split($1, names, ",")
            for (i = 1; i <= n; i++) print names[i] type
        }'
}

check_against_help() { # PATH (the command words, "" for kvdb itself)
    local path=$1 help usage arguments typed='' name expected option value words
    read -ra words <<<"$path"
    help=$("$kvdb" "${words[@]}" --help) || {
        echo "FAIL: kvdb $path --help did not succeed"
        failures=$((failures + 1))
        return
    }
    setting="kvdb ${path:+$path }--help"
    local line="kvdb ${path:+$path }"
    expect "$line-" "$(help_section Options <<<"$help" | cut -d' ' -f1)"

    local subcommands
    subcommands=$(help_section Subcommands <<<"$help")
    if [[ -n $subcommands ]]; then
        expect "$line" "$subcommands"
        for name in $subcommands; do check_against_help "${path:+$path }$name"; done
        return
    fi

    # The positional arguments of the usage line, in order: each offers what its name calls
    # for, and nothing is offered after the last.
    usage=$(grep -m1 '^Usage:' <<<"$help")
    arguments=$(sed 's/.*\[OPTIONS\]//; s/[][]//g' <<<"$usage")
    for name in $arguments; do
        if ! expected=$(offered_for_argument "$name"); then
            echo "FAIL $setting: no completion rule for the argument $name"
            failures=$((failures + 1))
            return
        fi
        expect "$line$typed" "$expected" "$setting (argument $name)"
        typed+="$(typed_for_argument "$name") "
    done
    expect "$line$typed" '' "$setting (after the last argument)"

    # An option, with its value when it takes one, leaves the first argument still to come.
    local first
    read -r first _ <<<"$arguments"
    expected=$(offered_for_argument "$first")
    while read -r option value; do
        [[ $option == -h || $option == --help ]] && continue
        expect "$line$option ${value:+x }" "$expected" "$setting (after $option${value:+ $value})"
    done < <(help_section Options <<<"$help")
}

case $mode in
    cases)
        (
            setting='plain bash'
            source "$source_dir/completion/kvdb.bash" || exit 1
            run_cases
            exit $((failures > 0))
        ) || failures=$((failures + 1))
        if [[ -r $bash_completion_library ]]; then
            (
                setting='with bash-completion'
                # shellcheck source=/dev/null
                source "$bash_completion_library" || exit 1
                source "$source_dir/completion/kvdb.bash" || exit 1
                declare -F _init_completion >/dev/null || { echo "FAIL: _init_completion missing"; exit 1; }
                run_cases
                exit $((failures > 0))
            ) || failures=$((failures + 1))
        else
            echo "bash-completion is not installed: the cases ran on plain bash only"
        fi
        ;;
    help)
        source "$source_dir/completion/kvdb.bash" || exit 1
        check_against_help ''
        ;;
    *)
        echo "usage: completion_test.sh cases SOURCE_DIR | help SOURCE_DIR KVDB" >&2
        exit 2
        ;;
esac
exit $((failures > 0))
