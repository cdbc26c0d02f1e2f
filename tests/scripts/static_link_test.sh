#!/usr/bin/env bash
# dovoze links statically, but never when sanitizers are asked for, however they are asked:
# each case configures a build of the program alone and reads its link command.
set -uo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# NAME WANT CMAKE_ARGS...: WANT is static or dynamic.
cases=(
  "plain|static|"
  "DOVOZE_SANITIZE|dynamic|-DDOVOZE_SANITIZE=ON"
  "CMAKE_CXX_FLAGS|dynamic|-DCMAKE_CXX_FLAGS=-O1 -fsanitize=address"
  "the build type's flags|dynamic|-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-fsanitize=undefined"
  "the linker's flags|dynamic|-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address"
)
for i in "${!cases[@]}"; do
  IFS='|' read -r name want arg <<<"${cases[$i]}"
  (cmake -S "$source" -B "$scratch/$i" -DDOVOZE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo ${arg:+"$arg"} \
     >"$scratch/$i.log" 2>&1 || echo "configure failed" >>"$scratch/$i.log") &
done
wait

failures=0
for i in "${!cases[@]}"; do
  IFS='|' read -r name want arg <<<"${cases[$i]}"
  link=$scratch/$i/CMakeFiles/dovoze.dir/link.txt
  if [ ! -f "$link" ]; then
    echo "FAIL $name: no link command"; sed 's/^/    /' "$scratch/$i.log"
    failures=$((failures + 1))
    continue
  fi
  got=dynamic
  grep -qE '(^| )-static(-pie)?( |$)' "$link" && got=static
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: linked $got, wanted $want"; sed 's/^/    /' "$link"
    failures=$((failures + 1))
  fi
done
echo "static link: $(( ${#cases[@]} - failures )) of ${#cases[@]} cases as wanted"
[ "$failures" -eq 0 ]
