# The icon picture, headless.
glyphwick_add_test(icon_test SOURCES icon_test.cc LIBS icon)
