#include "host/front_end_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "common/host_path.h"

namespace pavo {

namespace {

// The directory of the running executable, with its trailing slash.
std::string ExecutableDirectory() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  const std::string executable(path.data(), static_cast<size_t>(length));
  return std::string(SplitHostPath(executable).Prefix);
}

}  // namespace

bool FindModule(const FrontEndModule& module, std::string& path, std::string& error) {
  if (!module.Built) {
    error = std::string("this pavo was built without the ") + module.What;
    return false;
  }
  // An installed pavo's own place first, then beside the executable, where
  // the build tree has them.
  const std::string directory = ExecutableDirectory();
  for (const std::string& place : {directory + PAVO_MODULE_FROM_BINDIR "/", directory}) {
    path = place + module.Name;
    if (::access(path.c_str(), R_OK) == 0) return true;
  }
  path.clear();
  error = std::string("the ") + module.What + " module " + module.Name +
          " is not installed (looked in " + directory + PAVO_MODULE_FROM_BINDIR " and " +
          directory + ")";
  return false;
}

bool LoadModuleEntry(const FrontEndModule& module, const std::string& path, void*& entry,
                     std::string& error) {
  // Resolved whole at once, so that a missing library or symbol is reported
  // here and not as a crash later; never unloaded, as SDL and libchafa keep
  // state to the end of the process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = std::string("the ") + module.What +
            " module cannot be loaded: " + (why != nullptr ? why : path);
    return false;
  }
  entry = ::dlsym(handle, module.Entry);
  if (entry == nullptr) error = path + " is no " + module.What + " module of this pavo";
  return entry != nullptr;
}

}  // namespace pavo
