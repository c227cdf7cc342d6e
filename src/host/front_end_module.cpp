#include "host/front_end_module.h"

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

std::string FindModule(const FrontEndModule& module, std::string& why) {
  if (!module.Built) {
    why = std::string("this pavo was built without the ") + module.What;
    return {};
  }
  // An installed pavo's own place first, then beside the executable, where
  // the build tree has them.
  const std::string directory = ExecutableDirectory();
  for (const std::string& place : {directory + PAVO_MODULE_FROM_BINDIR "/", directory}) {
    const std::string path = place + module.Name;
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  why = std::string("the ") + module.What + " module " + module.Name +
        " is not installed (looked in " + directory + PAVO_MODULE_FROM_BINDIR " and " + directory +
        ")";
  return {};
}

FrontEndModuleEntry LoadModule(const FrontEndModule& module, const std::string& path,
                               std::string& why) {
  // Resolved whole at once, so that a missing library or symbol is reported
  // here and not as a crash later; never unloaded, as SDL and libchafa keep
  // state to the end of the process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    why = std::string("the ") + module.What +
          " module cannot be loaded: " + (error != nullptr ? error : path);
    return nullptr;
  }
  auto entry = reinterpret_cast<FrontEndModuleEntry>(::dlsym(handle, module.Entry));
  if (entry == nullptr) why = path + " is no " + module.What + " module of this pavo";
  return entry;
}

}  // namespace pavo
