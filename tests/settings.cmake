# The base64 codec and the settings store over real files.
glyphwick_add_test(settings_test SOURCES settings_test.cc LIBS settings)
