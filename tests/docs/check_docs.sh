#!/usr/bin/env bash
# Runs the fragments of the guide that are marked runnable: README.md and
# docs/*.md, or the pages given. A fence right after the line
# `<!-- runnable -->` is run: a sh block with bash (-e, pipefail), a c
# block compiled with the mingw-w64 compiler against include/zvssn31.h
# and, when it has a main(), linked with the import library and run on
# Wine. `<!-- runnable NAME -->` also keeps a c block as the file NAME for
# the sh blocks after it. A fence right after `<!-- output -->` is the
# exact standard output of the last runnable block before it. Every block
# must exit 0 (docs/testing.md tells how to mark them).
#
# Each page runs in a folder of its own, <build>/doc-check/<page>, in which
# the repository's top entries are links (so commands run as if from the
# top of a clone), build/ is the test run's build, and HOME is the folder's
# home/. scripts/ there links every script but wine-env.sh, which is
# tests/docs/wine-env-standin.sh: the test run has built everything and
# its Wine environment is up, so scripts/demo.sh uses it as it is; starting
# and stopping another would end the run's wineserver under other tests.
#
# check_docs.sh <build dir> <source dir> [page ...]
# Prints "ok PAGE:LINE" or "FAIL PAGE:LINE what" per block; exits 1 when a
# block failed, a marker is misplaced, a relative link or its heading
# anchor leads nowhere, or no block was marked at all.
set -uo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
pages=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  pages=("$source/README.md" "$source"/docs/*.md)
fi
# ZVS_DOC_CHECK_DIR: another folder for the pages (the runner's own test).
work=${ZVS_DOC_CHECK_DIR:-$build/doc-check}
rm -rf "$work"
mkdir -p "$work"
runtime=(zvssn31.dll zvscsn10.dll zvscsn10.tbl)

ran=0 failed=0
say_fail() { echo "FAIL $1 $2"; failed=$((failed + 1)); }

# The folder a page runs in, set up as the top of a clone.
make_folder() {
  local folder=$1 entry name
  mkdir -p "$folder/home" "$folder/scripts"
  for entry in "$source"/* "$source"/.ci; do
    name=$(basename "$entry")
    case $name in build | scripts) continue ;; esac
    [ -e "$entry" ] && ln -s "$entry" "$folder/$name"
  done
  ln -s "$build" "$folder/build"
  for entry in "$source"/scripts/*; do
    ln -s "$entry" "$folder/scripts/$(basename "$entry")"
  done
  rm "$folder/scripts/wine-env.sh"
  cp "$here/wine-env-standin.sh" "$folder/scripts/wine-env.sh"
}

# Compares a block's output with the output block that follows it.
check_output() {
  local where=$1 out=$2 expected=$3
  [ -z "$expected" ] && return 0
  if ! diff <(tr -d '\r' <"$out") "$expected" >"$out.diff"; then
    say_fail "$where" "output differs (< printed, > the page's output block):"
    cat "$out.diff"
    return 1
  fi
}

# Runs one block: run_block <where> <folder> <language> <file> <expected>
run_block() {
  local where=$1 folder=$2 language=$3 file=$4 expected=$5
  local log="$file.log" out="$file.out"
  ran=$((ran + 1))
  case $language in
  sh)
    if ! (cd "$folder" && HOME="$folder/home" ZVS_BUILD_DIR="$build" \
            bash -e -o pipefail "$file" >"$out" 2>"$log" </dev/null); then
      say_fail "$where" "exited non-zero:"; cat "$file" "$out" "$log"; return
    fi ;;
  c)
    local object="${file%.c}.o" program="${file%.c}.exe"
    if ! i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -I"$source/include" \
           -c "$file" -o "$object" >"$log" 2>&1; then
      say_fail "$where" "does not compile:"; cat "$log"; return
    fi
    if grep -qE '\bmain[[:space:]]*\(' "$file"; then
      if ! i686-w64-mingw32-gcc "$object" "$build/lib/libzvssn31.dll.a" -o "$program" \
             >"$log" 2>&1; then
        say_fail "$where" "does not link:"; cat "$log"; return
      fi
      local dll
      for dll in "${runtime[@]}"; do cp -n "$build/bin/$dll" "$(dirname "$program")/"; done
      if ! (cd "$folder" && wine "$program" >"$out" 2>"$log" </dev/null); then
        say_fail "$where" "exited non-zero:"; cat "$out" "$log"; return
      fi
    elif [ -n "$expected" ]; then
      say_fail "$where" "has an output block but no main()"; return
    fi ;;
  esac
  check_output "$where" "$out" "$expected" && echo "ok $where"
}

# The anchor GitHub gives a heading: lower case, punctuation dropped,
# blanks as hyphens.
anchor_of() {
  local text=${1,,}
  text=${text//[^a-z0-9 _-]/}
  printf '%s' "${text// /-}"
}

# Every relative link of a page names a file of the repository, and an
# anchor in a page names one of its headings.
check_links() {
  local page=$1 rel=$2 link target file anchor
  while IFS= read -r link; do
    target=${link#*](}; target=${target%)}
    case $target in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*} anchor=
    [[ $target == *#* ]] && anchor=${target#*#}
    if [ -n "$file" ]; then file=$(dirname "$page")/$file; else file=$page; fi
    if [ ! -e "$file" ]; then
      say_fail "$rel" "links to $target, which does not exist"; continue
    fi
    [ -n "$anchor" ] || continue
    local heading anchors=""
    while IFS= read -r heading; do
      anchors+="$(anchor_of "${heading#* }")"$'\n'
    done < <(grep -E '^#+ ' "$file")
    grep -qxF -- "$anchor" <<<"$anchors" ||
      say_fail "$rel" "links to $target, which has no such heading"
  done < <(grep -oE '\]\([^) ]+\)' "$page")
}

# Splits a page into its marked blocks and runs them in order.
check_page() {
  local page=$1 rel=${1#"$source"/}
  local folder="$work/$(tr '/' '_' <<<"${rel%.md}")"
  make_folder "$folder"
  check_links "$page" "$rel"
  local -a blocks=() # "line language file", in page order
  local -A outputs=() # block line -> file of its expected output
  local number=0 line pending="" fence="" capture="" language="" last=""
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [ -n "$fence" ]; then # inside a block, closed by the same run of backticks
      if [[ $line =~ ^(\`+)[[:space:]]*$ ]] && [ "${BASH_REMATCH[1]}" = "$fence" ]; then
        fence="" capture=""
      elif [ -n "$capture" ]; then
        printf '%s\n' "$line" >>"$capture"
      fi
      continue
    fi
    if [[ $line =~ ^(\`\`\`+)([a-z]*) ]]; then
      fence=${BASH_REMATCH[1]} language=${BASH_REMATCH[2]}
      case $pending in
      "") ;;
      output)
        if [ -z "$last" ] || [ -n "${outputs[$last]:-}" ]; then
          say_fail "$rel:$number" "an output block with no runnable block before it"
        else
          capture="$folder/output-$last.txt"; : >"$capture"; outputs[$last]=$capture
        fi ;;
      *)
        local name=${pending#runnable} file
        name=${name# }
        case $language in
        sh | bash | shell) language=sh file="$folder/fragment-$number.sh" ;;
        c) file="$folder/${name:-fragment-$number.c}" ;;
        *) say_fail "$rel:$number" "a runnable block must be sh or c, not \"$language\""
           pending=""; continue ;;
        esac
        : >"$file"; capture=$file last=$number
        blocks+=("$number $language $file") ;;
      esac
      pending=""
      continue
    fi
    if [ -n "$pending" ]; then
      say_fail "$rel:$((number - 1))" "the marker is not on the line before a fence"
      pending=""
    fi
    if [[ $line =~ ^\<\!--\ (runnable( [A-Za-z0-9_.-]+)?|output)\ --\>$ ]]; then
      pending=${BASH_REMATCH[1]}
    fi
  done <"$page"
  local block where
  for block in "${blocks[@]}"; do
    read -r number language file <<<"$block"
    where="$rel:$number"
    run_block "$where" "$folder" "$language" "$file" "${outputs[$number]:-}"
  done
}

for page in "${pages[@]}"; do
  check_page "$page"
done
echo "$ran runnable blocks, $failed failed"
[ "$ran" -gt 0 ] && [ "$failed" -eq 0 ]
