# The INI module: reading, writing, rewriting and its behaviour when writes fail.
glyphwick_add_test(inifile_test SOURCES inifile_test.cc LIBS inifile)
