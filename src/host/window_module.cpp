#include "host/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace pavo {

namespace {

// The directory of the running executable, with its trailing slash.
std::string ExecutableDirectory() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  const std::string executable(path.data(), static_cast<size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1);
}

}  // namespace

std::string FindWindowModule(std::string& why) {
  if (!PAVO_WINDOW_BUILT) {
    why = "this pavo was built without the window";
    return {};
  }
  const std::string directory = ExecutableDirectory();
  for (const std::string& place : {directory, directory + PAVO_WINDOW_MODULE_FROM_BINDIR "/"}) {
    const std::string path = place + kWindowModuleName;
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  why = std::string("the window module ") + kWindowModuleName + " is not installed (looked in " +
        directory + " and " + directory + PAVO_WINDOW_MODULE_FROM_BINDIR ")";
  return {};
}

WindowModuleEntry LoadWindowModule(const std::string& path, std::string& why) {
  // Resolved whole at once, so that a missing library or symbol is reported
  // here and not as a crash later; never unloaded, as SDL keeps state to the
  // end of the process.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = ::dlerror();
    why = std::string("the window module cannot be loaded: ") + (error != nullptr ? error : path);
    return nullptr;
  }
  auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(module, kWindowModuleEntry));
  if (entry == nullptr) why = path + " is no window module of this pavo";
  return entry;
}

}  // namespace pavo
