// The adaptor scripts: each reads the command line as its shell splits it, asks the program and
// hands the answer to the shell's own machinery (file names included).

#include <string>
#include <string_view>

#include "mirrel/argparse/complete_protocol.hpp"

namespace argparse {
namespace {

// @PROGRAM@: the command completed; @FUNCTION@: a shell identifier made from it; @VARIABLE@:
// the environment variable that asks the program for completion.

// bash: words are re-joined where readline splits at '=' and ':' (bash-completion's
// _get_comp_words_by_ref, when loaded), unquoted without evaluating anything, and answers are
// cut back to the part readline replaces.
constexpr std::string_view bash_script =
    R"script(# bash completion for @PROGRAM@, from `@VARIABLE@=bash @PROGRAM@`: in bash-completion's
# completions/ directory it is loaded when first needed; else source <(@VARIABLE@=bash @PROGRAM@)
_@FUNCTION@_dequote() {
    local in=$1 out= c q= i
    for ((i = 0; i < ${#in}; i++)); do
        c=${in:i:1}
        if [[ $q == "'" ]]; then
            if [[ $c == "'" ]]; then q=; else out+=$c; fi
        elif [[ $q == '"' ]]; then
            if [[ $c == '"' ]]; then
                q=
            elif [[ $c == '\' && ${in:i+1:1} == [\"\\\$\`] ]]; then
                i=$((i + 1)); out+=${in:i:1}
            else
                out+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            q=$c
        elif [[ $c == '\' ]]; then
            i=$((i + 1)); out+=${in:i:1}
        else
            out+=$c
        fi
    done
    REPLY=$out
}

_@FUNCTION@_complete() {
    local cur cword words=()
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: -c cur -w words -i cword
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
    fi
    local args=() i REPLY
    for ((i = 1; i < cword; i++)); do
        _@FUNCTION@_dequote "${words[i]}"
        args+=("$REPLY")
    done
    _@FUNCTION@_dequote "$cur"
    local partial=$REPLY
    local answer
    answer=$(@VARIABLE@=bash "$1" "${args[@]}" "$partial" 2>/dev/null) || return 0
    # readline replaces only what follows the last '=' or ':' it splits at.
    local head=
    if [[ $cur == *[=:]* ]]; then
        head=${cur%"${cur##*[=:]}"}
        [[ $COMP_WORDBREAKS == *"${head: -1}"* ]] || head=
    fi
    COMPREPLY=()
    local tag word description quoted
    while IFS=$'\t' read -r tag word description; do
        case $tag in
            w)
                printf -v quoted '%q' "$word"
                COMPREPLY+=("${quoted#"$head"}")
                ;;
            f)
                # File names are listed sorted, as bash's own file completion lists them; only
                # the words of the grammar keep their declared order.
                compopt +o nosort 2>/dev/null
                local value=${partial#"$word"}
                if declare -F _filedir >/dev/null; then
                    cur=$value _filedir
                else
                    compopt -o filenames
                    local name
                    while IFS= read -r name; do COMPREPLY+=("$name"); done \
                        < <(compgen -f -- "$value")
                fi
                ;;
        esac
    done <<<"$answer"
    return 0
}
complete -o nosort -F _@FUNCTION@_complete @PROGRAM@
)script";

// zsh: words are unquoted by (Q); file names come from _files after the part of the word that
// precedes the path.
constexpr std::string_view zsh_script = R"script(#compdef @PROGRAM@
# zsh completion for @PROGRAM@, from `@VARIABLE@=zsh @PROGRAM@`: as _@PROGRAM@ in a directory of
# $fpath, compinit loads it when first needed; else source <(@VARIABLE@=zsh @PROGRAM@) after compinit
_@FUNCTION@_complete() {
    local -a args candidates displays
    args=("${(@Q)words[2,CURRENT-1]}")
    local partial=${(Q)PREFIX}
    local answer line tag word description files_after want_files=0
    answer=$(@VARIABLE@=zsh ${(Q)words[1]} "${args[@]}" "$partial" 2>/dev/null) || return 1
    for line in "${(@f)answer}"; do
        tag=${line%%$'\t'*}
        line=${line#*$'\t'}
        case $tag in
            w)
                word=${line%%$'\t'*}
                description=${line#*$'\t'}
                candidates+=("$word")
                if [[ -n $description ]]; then
                    displays+=("$word  -- $description")
                else
                    displays+=("$word")
                fi
                ;;
            f)
                files_after=$line
                want_files=1
                ;;
        esac
    done
    local ret=1
    if (( $#candidates )); then
        compadd -l -d displays -a candidates && ret=0
    fi
    if (( want_files )); then
        compset -P "${(b)files_after}"
        _files && ret=0
    fi
    return ret
}
# Loaded by compinit from $fpath, this file is the body of _@PROGRAM@, which completes at once;
# sourced, it registers the function.
if [[ $funcstack[1] == _@PROGRAM@ ]]; then
    _@FUNCTION@_complete "$@"
else
    compdef _@FUNCTION@_complete @PROGRAM@
fi
)script";

// fish: the tokens before the cursor come unquoted from commandline; the answer's lines are
// fish's own "word<TAB>description" once the tag is dropped.
constexpr std::string_view fish_script =
    R"script(# fish completion for @PROGRAM@, from `@VARIABLE@=fish @PROGRAM@`: as @PROGRAM@.fish in
# vendor_completions.d or completions/, fish loads it when first needed; else
# @VARIABLE@=fish @PROGRAM@ | source
function __@FUNCTION@_complete
    set -l tokens (commandline -opc)
    set -l partial (commandline -ct | string unescape)
    set -l program $tokens[1]
    set -e tokens[1]
    for line in (@VARIABLE@=fish $program $tokens "$partial" 2>/dev/null)
        set -l fields (string split -m 2 \t -- $line)
        switch $fields[1]
            case w
                printf '%s\t%s\n' $fields[2] $fields[3]
            case f
                set -l value (string sub -s (math (string length -- "$fields[2]") + 1) -- "$partial")
                for path in (__fish_complete_path "$value")
                    printf '%s%s\n' $fields[2] $path
                end
        end
    end
end
complete -c @PROGRAM@ -f -a '(__@FUNCTION@_complete)'
)script";

// Replaces every occurrence in place, from left to right. The pattern must not be empty: find
// would then match at each position and the loop would not end. An empty replacement is fine,
// since every pass then shortens the text.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Resumes behind the inserted text, so a replacement that itself contains the pattern is
        // not expanded again and the loop ends. With "run @PROGRAM@ now" and "tool", the match is
        // at 4, the text becomes "run tool now", and the next search starts at 8, on the blank
        // before "now".
        at += to.size();
    }
}

// The characters that may stand in a shell function name in all three scripts. The ranges are
// spelled out so that the answer does not depend on the locale, and so that a byte above 127,
// negative where char is signed, is simply refused; the character functions of the C library need
// such a value converted to unsigned char first.
bool plain_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Fills in one template for one program. The name is needed in two forms: as an identifier inside
// function names and unchanged wherever the shell has to recognise the command. For bash and
// "my-tool" the last line becomes "complete -o nosort -F _my_tool_complete my-tool".
std::string completion_script(Shell shell, std::string_view program, std::string_view variable) {
    std::string function;
    // Works byte by byte and keeps the length, so a dash or dot becomes one underscore and a
    // two-byte UTF-8 character becomes two. A leading digit needs no special case, because the
    // templates put at least one underscore before the identifier.
    for (char c : program) function += plain_name_char(c) ? c : '_';
    // Copies the template, since the constants are shared and the replacements below work in
    // place. The last branch takes whatever is neither bash nor zsh, so a shell added to the
    // enumeration needs a branch of its own here or it receives the fish script.
    std::string text(shell == Shell::bash  ? bash_script
                     : shell == Shell::zsh ? zsh_script
                                           : fish_script);
    // The identifier contains no '@', because the loop above turned each one into an underscore;
    // the two later passes therefore cannot find a placeholder inside it.
    replace_all(text, "@FUNCTION@", function);
    // The name goes in unchanged here, dashes included, because the shell compares it with the
    // command the user types.
    replace_all(text, "@PROGRAM@", program);
    // The variable's name ends up in the script's own call of the program, as an assignment for
    // that one call. The script also passes the partial word in quotes, even when it is empty, so
    // that call has at least two words and completion_reply answers with candidates; only a bare
    // call such as the one in the script's heading gets the script again.
    replace_all(text, "@VARIABLE@", variable);
    return text;
}

}  // namespace argparse
