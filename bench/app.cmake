# The window shell: the sheet composition of the Render command, and the
# program's start-up to its mapped window (needs a display).
glyphwick_add_bench(app_bench SOURCES app_bench.cc LIBS sheet X11)
target_compile_definitions(app_bench PRIVATE GLYPHWICK_BIN="$<TARGET_FILE:glyphwick>")
add_dependencies(app_bench glyphwick)
