# The render viewer: display-free drawing rules, and a real window on an X
# server of the test's own, so that no other test's window can cover it.
glyphwick_add_test(viewer_test SOURCES viewer_test.cc LIBS viewer X11)
