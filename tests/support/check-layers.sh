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

# Index of the layer that holds a path under src/ (or -1), into REPLY: the
# longest listed folder that is a prefix of the path. (No command
# substitution here or below: a subshell per include made the check take
# minutes on a loaded machine.)
layer_of() {
  local p=$1 bestlen=0 i l
  REPLY=-1
  for i in "${!layers[@]}"; do
    l=${layers[$i]}
    if [[ "$p" == "$l/"* ]] && [ ${#l} -gt $bestlen ]; then
      REPLY=$i; bestlen=${#l}
    fi
  done
}

# A relative path with "." and ".." folded away, into REPLY.
normalize() {
  local part out=()
  local IFS=/
  for part in $1; do
    case "$part" in
      ""|.) ;;
      ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  REPLY="${out[*]}"
}

fail=0
checked=0
declare -A own_of=()
files=()
while IFS= read -r -d '' file; do
  files+=("$file")
  case "$file" in
    src/*) layer_of "${file#src/}"; own=$REPLY ;;
    tests/support/*) own=${#layers[@]} ;;  # test support sits beside every layer
    tests/*) layer_of "${file#tests/}"; own=$REPLY ;;
  esac
  own_of[$file]=$own
  if [ "$own" -lt 0 ]; then
    echo "$file:1: folder is not a layer of cmake/Layers.txt"
    fail=1
  fi
done < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.mm' \) -print0 | sort -z)

# Every quoted #include of those files, as FILE:LINE:TEXT, read in one pass.
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r rec; do
  file=${rec%%:*}; rest=${rec#*:}; n=${rest%%:*}; inc=${rest#*:}
  own=${own_of[$file]:--1}
  [ "$own" -lt 0 ] && continue
  [[ "$inc" =~ $include_re ]] || continue
  target=${BASH_REMATCH[1]}
  checked=$((checked + 1))
  dir=${file%/*}
  if [ -e "$dir/$target" ]; then
    # Relative include: only a file of this folder, or a test fixture of a
    # lower layer's test folder.
    normalize "$dir/$target"; resolved=$REPLY
    case "$resolved" in
      "$dir"/*) continue ;;
      tests/support/*) continue ;;
      tests/*) layer_of "${resolved#tests/}"; idx=$REPLY ;;
      src/*) layer_of "${resolved#src/}"; idx=$REPLY ;;
      *) idx=-1 ;;
    esac
  elif [ -e "src/$target" ]; then
    layer_of "$target"; idx=$REPLY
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
done < <(printf '%s\0' "${files[@]}" | xargs -0 grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)

if [ $fail -ne 0 ]; then
  echo "Layer check failed (order in cmake/Layers.txt)."
  exit 1
fi
echo "Layer check passed: $checked includes."
