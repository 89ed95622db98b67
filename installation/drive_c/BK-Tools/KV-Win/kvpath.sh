# Shared by the KV-Win launchers (sourced, not run): DOS paths to host paths and the
# honest "no compiler here" report.

kv_lower() {
    printf '%s' "$1" | tr '[:upper:]' '[:lower:]'
}

# The entry of folder $1 named $2: exactly first, then ignoring case. Prints nothing
# when there is none.
kv_find_entry() {
    kv_dir=$1
    kv_name=$2
    if [ -e "$kv_dir/$kv_name" ]; then
        printf '%s' "$kv_name"
        return 0
    fi
    kv_want=$(kv_lower "$kv_name")
    for kv_entry in "$kv_dir"/* "$kv_dir"/.*; do
        [ -e "$kv_entry" ] || continue
        kv_base=${kv_entry##*/}
        if [ "$(kv_lower "$kv_base")" = "$kv_want" ]; then
            printf '%s' "$kv_base"
            return 0
        fi
    done
    return 1
}

# The emulated machine's folder: $KVWIN_PREFIX, else the parent of the drive_c folder
# the launcher lies in.
kv_prefix() {
    if [ -n "${KVWIN_PREFIX:-}" ]; then
        printf '%s' "$KVWIN_PREFIX"
        return 0
    fi
    kv_p=$1
    while [ -n "$kv_p" ] && [ "$kv_p" != "/" ]; do
        if [ "${kv_p##*/}" = "drive_c" ]; then
            printf '%s' "${kv_p%/*}"
            return 0
        fi
        kv_p=${kv_p%/*}
    done
    printf '%s' "${XDG_DATA_HOME:-$HOME/.local/share}/kv-win"
}

# Host path of DOS path $1 ("c:\bk-tools\kv-win\user\test1.kv"); $2 is the launcher's
# folder, used when $KVWIN_PREFIX is not set. Components that do not exist stay as given.
# The program kvpath beside the launchers maps it as KV-Win does, short-name aliases
# ("c:\mymode~1\myfile~1.kv") included; without it, names are matched in any case only.
kv_dos_to_host() {
    kv_dos=$1
    if [ -x "$2/kvpath" ] && kv_mapped=$("$2/kvpath" "$kv_dos"); then
        printf '%s' "$kv_mapped"
        return 0
    fi
    case $kv_dos in
        [A-Za-z]:*) ;;
        *) printf '%s' "$kv_dos"; return 0 ;;
    esac
    kv_drive=$(kv_lower "${kv_dos%%:*}")
    kv_rest=${kv_dos#?:}
    if [ "$kv_drive" = "z" ]; then
        kv_host=""
    elif [ "$kv_drive" = "a" ] && [ -n "${KVWIN_DRIVE_A:-}" ]; then
        kv_host=$KVWIN_DRIVE_A
    else
        kv_host="$(kv_prefix "$2")/drive_$kv_drive"
    fi
    while [ -n "$kv_rest" ]; do
        kv_comp=${kv_rest%%\\*}
        if [ "$kv_comp" = "$kv_rest" ]; then
            kv_rest=""
        else
            kv_rest=${kv_rest#*\\}
        fi
        [ -n "$kv_comp" ] || continue
        if kv_found=$(kv_find_entry "${kv_host:-/}" "$kv_comp"); then
            kv_host="$kv_host/$kv_found"
        else
            kv_host="$kv_host/$kv_comp"
        fi
    done
    printf '%s' "${kv_host:-/}"
}

# DOS path $1 with every short-name alias replaced by the (lower-cased) long name it stands
# for, through kvpath in folder $2; as given when kvpath is missing.
kv_dos_long() {
    if [ -x "$2/kvpath" ] && kv_mapped=$("$2/kvpath" --long "$1"); then
        printf '%s' "$kv_mapped"
    else
        printf '%s' "$1"
    fi
}

# The program's User folder beside the launcher, made when missing.
kv_user_dir() {
    if kv_u=$(kv_find_entry "$1" "User"); then
        printf '%s' "$1/$kv_u"
    else
        mkdir -p "$1/User" && printf '%s' "$1/User"
    fi
}

# Writes the remaining arguments as CR LF lines into file $1, replacing it whole.
kv_write_lines() {
    kv_target=$1
    shift
    kv_tmp="$kv_target.$$.tmp"
    : >"$kv_tmp" || return 1
    for kv_line in "$@"; do
        printf '%s\r\n' "$kv_line" >>"$kv_tmp" || { rm -f "$kv_tmp"; return 1; }
    done
    mv -f "$kv_tmp" "$kv_target"
}

# Runs $KV_COMPILER with the arguments after the first given when it names a command;
# without KV_COMPILER, the compile launchers run the run-time kvrun installed beside
# them. With "words" first, the arguments are file names and launcher words, and kvrun
# gets "--" before them, so that a file named "--help.kv" is run, never read as an
# option; with "as-is" they go to kvrun as given. Returns 1 when there is neither, so
# the caller can report that honestly.
kv_run_compiler() {
    kv_kind=$1
    shift
    if [ -n "${KV_COMPILER:-}" ]; then
        command -v "$KV_COMPILER" >/dev/null 2>&1 || return 1
        exec "$KV_COMPILER" "$@"
    fi
    [ -n "${kv_here:-}" ] && [ -x "$kv_here/kvrun" ] || return 1
    if [ "$kv_kind" = words ]; then
        exec "$kv_here/kvrun" -- "$@"
    fi
    exec "$kv_here/kvrun" "$@"
}

# The compile launchers' work: base name, code folder, drive, tools base folder, data
# file. KV-Win passes short forms ("myfile~1 c:\mymode~1 c: c:\bk-tools"); the compiler
# ($KV_COMPILER, else kvrun) receives the same five arguments with the aliases replaced
# by the long names, each whole in one argument ("my file" "c:\my models" "c:"
# "c:\bk-tools"; the data file only when there is one). Without a compiler it writes
# ~kv-out.txt saying so. A code folder with blanks that arrives split over several words
# is put back together up to the drive argument, which repeats its first two characters.
kv_compile() {
    kv_here=$1
    kv_launcher=$2
    shift 2
    # Not the launchers' form: hand it on as it is.
    [ "$#" -ge 2 ] || kv_run_compiler as-is "$@"

    kv_all="$*"
    kv_base=${1:-}
    kv_code_dir=${2:-}
    kv_drive=$(kv_lower "$(printf '%s' "$kv_code_dir" | cut -c1-2)")
    if [ "$#" -ge 2 ]; then shift 2; else shift "$#"; fi
    while [ "$#" -gt 0 ] && [ "$(kv_lower "$1")" != "$kv_drive" ]; do
        kv_code_dir="$kv_code_dir $1"
        shift
    done
    if [ "$#" -gt 0 ]; then shift; fi
    kv_tools_base=${1:-}
    if [ "$#" -gt 0 ]; then shift; fi
    kv_data="$*"

    kv_code_file=$(kv_dos_long "$kv_code_dir\\$kv_base.kv" "$kv_here")
    kv_code_dir=${kv_code_file%\\*}
    kv_base=${kv_code_file##*\\}
    kv_base=${kv_base%.*}
    kv_tools_base=$(kv_dos_long "$kv_tools_base" "$kv_here")
    if [ -n "$kv_data" ]; then
        kv_run_compiler words "$kv_base" "$kv_code_dir" "$kv_drive" "$kv_tools_base" "$kv_data"
    else
        kv_run_compiler words "$kv_base" "$kv_code_dir" "$kv_drive" "$kv_tools_base"
    fi

    kv_host_file=$(kv_dos_to_host "$kv_code_file" "$kv_here")
    if [ -f "$kv_host_file" ]; then kv_found="found"; else kv_found="not found"; fi

    kv_user=$(kv_user_dir "$kv_here") || return 1
    kv_write_lines "$kv_user/~kv-out.txt" \
        "No Korvane compiler is installed on this computer, so nothing was compiled or run." \
        "" \
        "File to compile: $kv_code_file" \
        "Host file: $kv_host_file ($kv_found)" \
        "Data file: ${kv_data:-(none)}" \
        "Tools base folder: $kv_tools_base" \
        "Launcher: $kv_launcher" \
        "Arguments: $kv_all" \
        "" \
        "$(kv_compiler_note)"
}

kv_compiler_note() {
    if [ -n "${KV_COMPILER:-}" ]; then
        printf '%s' "KV_COMPILER is set to '$KV_COMPILER', but no such command was found."
    else
        printf '%s' "Set KV_COMPILER to a Korvane command to have it run with these arguments."
    fi
}
