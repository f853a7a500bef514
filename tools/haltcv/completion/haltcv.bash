# bash completion of haltcv. The tool itself says what a word may become
# (`haltcv __complete WORD...`), from the commands and options of its --help
# and the interfaces of the chassis named with -c, so nothing here goes stale.
_haltcv() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local IFS=$'\n'
  local said
  said=$("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null) || return 0
  if [[ $said == "<file>" ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$said" -- "$cur")
  fi
}
complete -F _haltcv haltcv
