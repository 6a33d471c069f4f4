#!/usr/bin/env bash
# Checks the dynamic symbol table of a shared library against the list of
# names it may export: every defined symbol must belong to a listed name (a
# class, a namespace or a function at global scope), and every listed name
# must be exported. Weak instantiations of standard-library templates are
# accepted: they are the compiler's, not part of the interface.
#   symbols_test.sh NM LIBRARY ALLOWED_NAMES_FILE   (NM: objdump for a .dll)
set -euo pipefail
nm_tool=$1 library=$2 allowed=$3

# One line per symbol: "<type> <mangled name> <top-level name>".
classify() {
  awk '
    function top_of(s,    n) {
      if (s !~ /^_Z/) return s
      s = substr(s, 3)
      while (1) {
        if (s ~ /^(TV|TI|TS|TT|TC|GV)/) s = substr(s, 3)
        else if (s ~ /^Th/) sub(/^Thn?[0-9]+_/, "", s)
        else if (s ~ /^Tv/) sub(/^Tvn?[0-9]+_n?[0-9]+_/, "", s)
        else if (s ~ /^Z/) s = substr(s, 2)
        else break
      }
      if (s ~ /^N/) { s = substr(s, 2); sub(/^[rVKRO]+/, "", s) }
      if (s ~ /^S[tabsiod]/) return "std"
      sub(/^L/, "", s)
      if (match(s, /^[0-9]+/)) {
        n = substr(s, 1, RLENGTH) + 0
        return substr(s, RLENGTH + 1, n)
      }
      return "?" s
    }
    { print $2, $3, top_of($3) }'
}

if [[ $library == *.dll ]]; then
  # A DLL's export table (objdump -p): NM_TOOL is objdump, and every name the
  # table holds is exported.
  symbols=$("$nm_tool" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            awk '/^[[:space:]]*\[ *[0-9]+\]/ {print 0, "T", $NF}' | classify)
else
  symbols=$("$nm_tool" -D --defined-only "$library" | awk 'NF == 3' | classify)
fi
names=$(grep -v -E '^[[:space:]]*(#|$)' "$allowed" | awk '{print $1}')

failures=0
while read -r type mangled top; do
  case "$top" in
    std|__gnu_cxx)
      # Standard templates instantiated here are weak (W, V) or unique (u).
      [[ $type == [WVu] ]] && continue ;;
  esac
  grep -qxF -- "$top" <<<"$names" && continue
  echo "not part of the interface: $(c++filt -- "$mangled") [$type $mangled]"
  failures=$((failures + 1))
done <<<"$symbols"

# No test seam (a name with "testing" in it, a class's member too) is
# exported, whatever the list says.
while read -r demangled; do
  [[ $demangled == *testing* ]] || continue
  echo "a test seam is exported: $demangled"
  failures=$((failures + 1))
done < <(awk '{print $2}' <<<"$symbols" | c++filt)

exported=$(awk '{print $3}' <<<"$symbols" | sort -u)
for name in $names; do
  if ! grep -qxF -- "$name" <<<"$exported"; then
    echo "listed but not exported: $name"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$(basename "$library"): $failures symbol problem(s)"
  exit 1
fi
echo "$(basename "$library"): $(wc -l <<<"$symbols") exported symbols, all part of the interface"
