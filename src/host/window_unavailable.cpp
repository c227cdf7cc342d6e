// This build has no window front end: every run is headless.
#include "host/front_end.h"

namespace pavo {

std::unique_ptr<HostPort> OpenWindowHost(FrontEndSetup&, std::string& error) {
  error = "no window front end is available in this build; use --display=headless";
  return nullptr;
}

}  // namespace pavo
