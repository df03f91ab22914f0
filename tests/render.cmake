# The font engine, headless, on the real fonts and the generated fixtures.
# FreeType and OpenMP are linked for the test's own cross-checks (what
# FreeType answers for damaged bytes; a one-thread team).
glyphwick_add_test(render_test SOURCES render_test.cc
                   LIBS render Freetype::Freetype OpenMP::OpenMP_CXX)
