// The window front end of a build made without it (-DPAVO_WINDOW=OFF).
#include "host/front_end.h"

namespace pavo {

std::unique_ptr<FrontEnd> OpenWindowHost(FrontEndSetup&, std::string& error) {
  error = "this pavo was built without the window; use --display=headless";
  return nullptr;
}

}  // namespace pavo
