#!/usr/bin/env bash
# The writable-data check judged both ways on objects made for it: every kind of data that outlives
# a call (external, file-local, function-local, thread-local) is counted and fails --none, and an
# object that holds only constants and code passes.
#   count_globals_test.sh SCRIPT CXX
set -u
script=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case name | source of the folder's one object | expected exit of --none (0 passes, 1 fails)
cases=(
  "external|int shared = 1; int f() { return shared; }|1"
  "file_local|static int count; int f() { return ++count; }|1"
  "function_local|int f() { static int calls = 0; return ++calls; }|1"
  "thread_local_external|thread_local int perThread = 3; int f() { return perThread; }|1"
  "thread_local_zero|thread_local int perThread; int f() { return ++perThread; }|1"
  "thread_local_member|struct S { static thread_local int n; }; thread_local int S::n = 0; int f() { return ++S::n; }|1"
  "constants_only|constexpr int k = 4; const double table[3] = {1, 2, 3}; double f(int i) { return table[i] * k; }|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name source expected <<<"$c"
  build="$work/$name"
  objdir="$build/CMakeFiles/vorna_solver.dir/src/solver"
  mkdir -p "$objdir"
  printf '%s\n' "$source" >"$build/case.cpp"
  if ! "$cxx" -std=c++20 -O2 -c "$build/case.cpp" -o "$objdir/case.cpp.o"; then
    echo "FAIL $name: the case does not compile"
    failures=$((failures + 1))
    continue
  fi
  bash "$script" "$build" --none solver >"$build/out.txt" 2>&1
  got=$?
  if [ "$got" -ne "$expected" ]; then
    echo "FAIL $name: exit $got, expected $expected"
    sed 's/^/    /' "$build/out.txt"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
# A folder that was not built cannot be looked at: it does not pass as empty.
bash "$script" "$work/none_built" --none solver >/dev/null 2>&1
if [ $? -ne 1 ]; then
  echo "FAIL not_built: a folder that was not built passed"
  failures=$((failures + 1))
fi
exit $((failures > 0))
