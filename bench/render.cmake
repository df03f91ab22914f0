# The font engine's benchmark lives in engine_bench (bench/engine.cmake); its
# "limit" side calls FreeType directly, so the binary needs FreeType's headers.
if(TARGET engine_bench AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cc)
  target_link_libraries(engine_bench PRIVATE Freetype::Freetype)
endif()
