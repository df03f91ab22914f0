/* Preloaded into a program under test: when the program ends, copies its
   /proc/self/maps (every object still mapped, those opened with dlopen
   included) to the file named by MAPS_AT_EXIT. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((destructor)) static void copy_maps(void) {
  const char* target = getenv("MAPS_AT_EXIT");
  if (target == NULL) return;
  FILE* in = fopen("/proc/self/maps", "r");
  FILE* out = fopen(target, "w");
  if (in != NULL && out != NULL) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  }
  if (in != NULL) fclose(in);
  if (out != NULL) fclose(out);
}
