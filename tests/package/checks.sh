# What the package tests share: counted failures, a summary that sets the exit
# code, and a clear message for a missing tool. Sourced, not run.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
finish() {
  if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
  exit 0
}
needs() {  # tool, Debian package
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "FAIL: this test needs $1: apt-get install $2 (tools/setup.sh installs it)"
  exit 1
}
