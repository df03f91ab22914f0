# The POSIX platform layer; its window checks start an Xvfb of their own.
glyphwick_add_test(platform_test SOURCES platform_test.cc LIBS platform icon fltk X11)
