# The soak test of the real main window: thousands of random commands on one
# window, then its memory and its settings file. It runs on the X display of
# the test run (tools/test.sh provides one) and sends no X input.
glyphwick_add_test(soak_window_test SOURCES soak_window.cc LIBS app inifile settings)
