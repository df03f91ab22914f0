# The INI module: loading and saving the settings from small and 1 MB files.
glyphwick_add_bench(inifile_bench SOURCES inifile_bench.cc LIBS inifile)
