#include "app/WMain.h"
#include "app/startup.h"

int main(int, char**) {
  InitLocale();
  InitToolkitDefaults();
  WMain* wmain = new WMain();
  int rc = wmain->Run();
  delete wmain;
  return rc;
}
