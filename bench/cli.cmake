# glyphwick-sheet against hb-view, whole processes, and the PNG encoder choices.
glyphwick_add_bench(cli_bench SOURCES cli_bench.cc LIBS cli)
target_compile_definitions(cli_bench PRIVATE
    GLYPHWICK_SHEET_BIN="$<TARGET_FILE:glyphwick-sheet>")
add_dependencies(cli_bench glyphwick-sheet)
