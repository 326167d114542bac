# bash completion for kvdb, the companion tool of the kvautorm maintenance reminder.
# Installed as share/bash-completion/completions/kvdb; it also works when sourced into a
# shell without the bash-completion package.

# One line per command: the words of the command, then after each ':' its options without a
# value, its options that take a value, and its positional arguments in order. A positional
# argument is one of: slot (1 to 25), database (a .DAT or .dat file, or a
# directory), file (any file), service (a PostgreSQL service name: nothing is offered).
# tests/completion_test.sh checks this table against kvdb's own --help.
_kvdb_commands='
:-h --help --version::
create:-h --help:--server --table:database
link:-h --help:--table:service database
run:-h --help::file
schedule:-h --help::
schedule show:-h --help --all --json:--date --wait:database
schedule set:-h --help --replace:--text --every --due --wait:slot database
schedule add:-h --help:--text --every --due --wait:database
schedule edit:-h --help:--text --every --due --wait:slot database
schedule clear:-h --help:--wait:slot database
schedule done:-h --help --force:--date --wait:slot database
schedule history:-h --help --json:--wait:slot database
schedule export:-h --help --ical:--alarm-before --name --wait:database
schedule import:-h --help --allow-empty:--wait:file database
upcoming:-h --help --json:--days --date --wait:database
remind:-h --help --utf8 --raw --json --line:--date --wait:database
dump:-h --help:--wait:database
load:-h --help::file database
restore:-h --help::file database
check:-h --help --json:--wait:database
'

# Prints the table line of the command path $1 ("" for kvdb itself, "schedule show").
_kvdb_entry() {
    local line
    while IFS= read -r line; do
        [[ $line == "$1:"* ]] && { printf '%s\n' "$line"; return 0; }
    done <<<"$_kvdb_commands"
    return 1
}

# Prints the commands one word below the command path $1 ("" or "schedule").
_kvdb_subcommands() {
    local line path prefix=${1:+$1 }
    while IFS= read -r line; do
        path=${line%%:*}
        [[ -n $path && $path == "$prefix"* && ${path#"$prefix"} != *" "* ]] &&
            printf '%s\n' "${path#"$prefix"}"
    done <<<"$_kvdb_commands"
}

# Fills COMPREPLY with the words that complete $2 as a positional argument of kind $1.
_kvdb_positional() {
    local kind=$1 cur=$2
    COMPREPLY=()
    case $kind in
        slot) mapfile -t COMPREPLY < <(compgen -W "$(echo {1..25})" -- "$cur") ;;
        database | file)
            compopt -o filenames 2>/dev/null
            if declare -F _filedir >/dev/null; then
                if [[ $kind == database ]]; then _filedir dat; else _filedir; fi
            else
                if [[ $kind == database ]]; then
                    mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[Dd][Aa][Tt]' -- "$cur")
                else
                    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                fi
            fi
            ;;
    esac
}

_kvdb() {
    local cur prev words cword split=''
    COMPREPLY=()
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    fi

    # Walk the words before the cursor: the command path, the positional arguments given so
    # far, and whether the word before the cursor is an option that wants a value. Without
    # bash-completion, "--date=today" arrives as the three words "--date", "=" and "today".
    local path='' entry flags valued positionals word i given=0 wants_value=''
    entry=$(_kvdb_entry '')
    IFS=: read -r flags valued positionals <<<"${entry#*:}"
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -n $wants_value ]]; then
            [[ $word == = ]] || wants_value=''
        elif [[ $word == -* ]]; then
            [[ $word != *=* && " $valued " == *" $word "* ]] && wants_value=$word
        elif [[ -n $(_kvdb_subcommands "$path") ]]; then
            path=${path:+$path }$word
            entry=$(_kvdb_entry "$path") || return 0 # not a kvdb command: nothing to offer
            IFS=: read -r flags valued positionals <<<"${entry#*:}"
        else
            given=$((given + 1))
        fi
    done
    [[ $split == true ]] && wants_value=$prev # "--date=to", split by bash-completion

    if [[ -n $wants_value ]]; then
        case $wants_value in
            --date | --due) mapfile -t COMPREPLY < <(compgen -W 'today tomorrow yesterday' -- "$cur") ;;
        esac
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$flags $valued" -- "$cur")
    elif [[ -n $(_kvdb_subcommands "$path") ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_kvdb_subcommands "$path")" -- "$cur")
    else
        local kinds
        read -ra kinds <<<"$positionals"
        _kvdb_positional "${kinds[given]-}" "$cur"
    fi
    return 0
}

complete -F _kvdb kvdb
