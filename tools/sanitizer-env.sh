# Sourced by tools/test.sh and tools/fuzz.sh from the top of the tree: how
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer report.
# Leaks are checked (a caller's ASAN_OPTIONS wins), the toolkit's and the
# system libraries' known leaks are suppressed by tests/lsan.supp, and any
# undefined behaviour stops the program with a stack trace.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
