# The engine benchmarks in one binary with its own main (the --busy-core
# flag): the image toolkit's, and the font renderer's once its file is there.
# The glob, unlike a plain existence test, makes the build notice the file
# when it appears.
set(engine_bench_sources engine_main.cc imgkit_bench.cc)
set(engine_bench_libs imgkit)
file(GLOB engine_render_bench CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cc)
if(engine_render_bench)
  list(APPEND engine_bench_sources render_bench.cc)
  list(APPEND engine_bench_libs render)
endif()
glyphwick_add_bench(engine_bench SOURCES ${engine_bench_sources} LIBS ${engine_bench_libs})
