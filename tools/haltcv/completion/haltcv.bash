# bash completion of haltcv. The tool itself says what a word may become
# (`haltcv __complete WORD...`), from the commands and options of its --help,
# the type of the argument being typed and the interfaces of the chassis named
# with -c, so nothing here goes stale. A "<file>" line asks for file names.
_haltcv() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local IFS=$'\n'
  local said words=() files=0 word
  said=$("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null) || return 0
  for word in $said; do
    if [[ $word == "<file>" ]]; then files=1; else words+=("$word"); fi
  done
  mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
  if ((files)); then
    compopt -o filenames 2>/dev/null
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -F _haltcv haltcv
