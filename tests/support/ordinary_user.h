// Test support: the user that the children of a test run as root become, so
// that permissions bind them as they bind any user ("nobody"), and a function
// run in a child process as that user, for checks of the in-process code.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace pavo::testing {

struct UserIds {
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// "nobody" when the test runs as root; nothing when it does not (its own
// permissions bind it already) or when there is no such user.
inline std::optional<UserIds> OrdinaryUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
  return UserIds{nobody->pw_uid, nobody->pw_gid};
}

// Whether a file without read permission is unreadable to a child that
// becomes OrdinaryUser(): the test is not root, or root has a user to become.
inline bool PermissionsBindChildren() {
  return ::geteuid() != 0 || OrdinaryUser().has_value();
}

// In a child process: takes the user's ids, and no other groups.
inline bool BecomeUser(const UserIds& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.Gid) == 0 && ::setuid(user.Uid) == 0;
}

// Runs body in a child process that has become the user, when one is given,
// and returns what body returned (0 to 255) as the child's exit code; -1 when
// there was no child or it did not exit.
inline int InChildAs(const std::optional<UserIds>& user, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (user && !BecomeUser(*user)) ::_exit(126);
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace pavo::testing
