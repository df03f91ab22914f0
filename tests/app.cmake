# The window shell: its headless parts, the real window in-process, and the
# real program driven from outside under a private X server.
glyphwick_add_test(app_sheet_test SOURCES app_sheet_test.cc LIBS app sheet)
glyphwick_add_test(app_test SOURCES app_test.cc LIBS app X11)
# The real program under X servers of their own (they send X input).
add_test(NAME app_e2e COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app_e2e.sh
         $<TARGET_FILE:glyphwick> ${GLYPHWICK_FONT_TTF})
add_test(NAME app_close_unwritable COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app_close_unwritable.sh
         $<TARGET_FILE:glyphwick>)
set_tests_properties(app_e2e app_close_unwritable PROPERTIES TIMEOUT 120)
