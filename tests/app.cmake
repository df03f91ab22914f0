# The window shell: its headless parts, the real window in-process, and the
# real program driven from outside under a private X server.
glyphwick_add_test(app_sheet_test SOURCES app_sheet_test.cc LIBS app)
glyphwick_add_test(app_test SOURCES app_test.cc LIBS app X11)
