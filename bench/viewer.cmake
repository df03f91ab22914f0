# One full redraw of the viewer holding a large sheet; needs a display
# (run it under xvfb-run).
glyphwick_add_bench(viewer_bench SOURCES viewer_bench.cc LIBS viewer X11)
