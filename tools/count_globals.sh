#!/usr/bin/env bash
# Counts the shared mutable globals of each source folder as the linker sees them: the data objects
# that the compiled objects of the folder place in a writable section (.data, .bss, their
# thread-local kin .tdata and .tbss, and their sub-sections, but not the relocated read-only
# .data.rel.ro), whether external, file-local, function-local or thread-local (one per object file
# that defines it). A thread-local variable is typed TLS, not OBJECT, by the symbol table: it is
# state that outlives a call all the same. Guard variables, personality
# references, vtables, type information and the statics of the standard library and Eigen are not
# ours and are left out.
#   tools/count_globals.sh [BUILD_DIR] [-v]
# prints "folder count" per folder and the total; -v lists the symbols as well.
#   tools/count_globals.sh BUILD_DIR --none FOLDER...
# lists the globals of the folders named and fails when any holds one, or when a folder was not
# built (a folder that cannot be looked at holds nothing that can be shown).
set -euo pipefail
build=${1:-build}
verbose=${2:-}
folders=(platform model physics solver measure results problemfile app batch fitting editors script)
none=0
if [ "$verbose" = "--none" ]; then
  shift 2
  folders=("$@")
  verbose=-v
  none=1
  command -v nm >/dev/null || { echo "nm (binutils) is not installed: nothing can be looked at"; exit 1; }
fi
total=0
missing=0
for folder in "${folders[@]}"; do
  objdir="$build/CMakeFiles/vorna_$folder.dir/src/$folder"
  if [ ! -d "$objdir" ]; then
    missing=1
    printf '%-12s not built (%s)\n' "$folder" "$objdir"
    continue
  fi
  syms=$(find "$objdir" -name '*.o' -print0 | xargs -0 -r nm -A -C -f sysv 2>/dev/null |
    sed "s#^$objdir/##" |
    awk -F'|' '$4 ~ /OBJECT|TLS/ {
                 sec = $7; gsub(/ /, "", sec)
                 if (sec ~ /^\.(data|bss|tbss|tdata)/ && sec !~ /^\.data\.rel\.ro/) {
                   name = $1; sub(/[ \t]+$/, "", name); print name
                 }
               }' |
    grep -v -E ':(guard variable for |DW\.ref\.|vtable for |typeinfo for |typeinfo name for |std::|Eigen::)' |
    sort -u || true)
  n=$(printf '%s' "$syms" | grep -c . || true)
  printf '%-12s %4d\n' "$folder" "$n"
  if [ "$verbose" = "-v" ] && [ "$n" -gt 0 ]; then printf '%s\n' "$syms" | sed 's/^/    /'; fi
  total=$((total + n))
done
printf '%-12s %4d\n' total "$total"
if [ "$none" -eq 1 ] && { [ "$total" -gt 0 ] || [ "$missing" -ne 0 ]; }; then exit 1; fi
exit 0
