#!/usr/bin/env bash
# Checks the layer order of cmake/Layers.txt on every #include "..." line of
# src/ and tests/: a file may include headers of its own layer and of the
# layers below it, nothing above it and no folder outside the list. Tests
# count as the layer they mirror (tests/support and the fixtures of a lower
# layer's test folder are allowed). Prints every offending file:line and
# exits 1 when there is one.
#   check-layers.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

layers=()
while IFS= read -r line; do
  line=${line%%#*}
  line=$(echo "$line" | tr -d '[:space:]')
  [ -n "$line" ] && layers+=("$line")
done < cmake/Layers.txt

# Index of the layer that holds a path under src/ (or -1): the longest listed
# folder that is a prefix of the path.
layer_of() {
  local p=$1 best=-1 bestlen=0 i
  for i in "${!layers[@]}"; do
    local l=${layers[$i]}
    if [[ "$p" == "$l/"* ]] && [ ${#l} -gt $bestlen ]; then
      best=$i; bestlen=${#l}
    fi
  done
  echo "$best"
}

fail=0
checked=0
while IFS= read -r -d '' file; do
  case "$file" in
    src/*) rel=${file#src/}; own=$(layer_of "$rel") ;;
    tests/support/*) own=${#layers[@]} ;;  # test support sits beside every layer
    tests/*) rel=${file#tests/}; own=$(layer_of "$rel") ;;
  esac
  if [ "$own" -lt 0 ]; then
    echo "$file:1: folder is not a layer of cmake/Layers.txt"
    fail=1
    continue
  fi
  dir=$(dirname "$file")
  n=0
  while IFS= read -r inc; do
    n=$((n + 1))
    [[ "$inc" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    target=${BASH_REMATCH[1]}
    checked=$((checked + 1))
    if [ -e "$dir/$target" ]; then
      # Relative include: only a file of this folder, or a test fixture of a
      # lower layer's test folder.
      resolved=$(realpath -m --relative-to="$root" "$dir/$target")
      case "$resolved" in
        "$dir"/*) continue ;;
        tests/support/*) continue ;;
        tests/*) idx=$(layer_of "${resolved#tests/}") ;;
        src/*) idx=$(layer_of "${resolved#src/}") ;;
        *) idx=-1 ;;
      esac
    elif [ -e "src/$target" ]; then
      idx=$(layer_of "$target")
    elif [[ "$file" == tests/* ]] && [ -e "tests/support/$target" ]; then
      continue
    else
      continue  # generated files (moc, ui) and system headers in quotes
    fi
    if [ "$idx" -lt 0 ]; then
      echo "$file:$n: includes \"$target\", which is in no layer of cmake/Layers.txt"
      fail=1
    elif [ "$idx" -gt "$own" ] && [ "$own" -lt ${#layers[@]} ]; then
      echo "$file:$n: includes \"$target\" of layer ${layers[$idx]}, above ${layers[$own]}"
      fail=1
    fi
  done < "$file"
done < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.mm' \) -print0 | sort -z)

if [ $fail -ne 0 ]; then
  echo "Layer check failed (order in cmake/Layers.txt)."
  exit 1
fi
echo "Layer check passed: $checked includes."
