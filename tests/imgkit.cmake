# The RGBA image toolkit, headless.
glyphwick_add_test(imgkit_test SOURCES imgkit_test.cc LIBS imgkit)
