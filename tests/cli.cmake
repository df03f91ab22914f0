# glyphwick-sheet, run as a process, against the composition it shares with
# the window; and the installed tree.
glyphwick_add_test(cli_test SOURCES cli_test.cc LIBS cli sheet icon render imgkit platform PNG::PNG)
target_compile_definitions(cli_test PRIVATE
    GLYPHWICK_SHEET_BIN="$<TARGET_FILE:glyphwick-sheet>"
    GLYPHWICK_BUILD_DIR="${PROJECT_BINARY_DIR}")
# The install test needs every installed file built.
add_dependencies(cli_test glyphwick-sheet glyphwick glyphwick-icons)
