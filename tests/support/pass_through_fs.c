// A FUSE file system for the tests: every file of a source directory seen
// under the mount point, as FUSE file systems (and NFS, CIFS, sshfs) are:
// without unnamed files (O_TMPFILE). A file whose name holds "EIO" gives its
// first 256 bytes and then fails every read with EIO, as a failing disk or a
// network that went away does.
//
//   pavo_pass_through_fs SOURCE MOUNTPOINT   (stays in the foreground; ends
//                                              when unmounted: fusermount3 -u)
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// The limit is a byte offset in the file, not a count per open: bytes 0 to 255 can be read, and
// byte 256 is the first that fails.
enum { kGoodBytes = 256 };

// The descriptor of SOURCE, opened once in main before any callback runs. The path calls below
// resolve against it, so they don't depend on the working directory.
static int root = -1;

// The path under the source: FUSE's paths begin with "/".
static const char* Under(const char* path) {
  // "/" becomes "." and "/a/b" becomes "a/b". The result must stay relative, since the *at calls
  // ignore root when given an absolute path.
  return path[1] == '\0' ? "." : path + 1;
}

static int Failing(const char* path) {
  return strstr(path, "EIO") != NULL;
}

static int Result(int value) {
  // Turns the -1 of a system call into the negative errno that FUSE expects; other values, such as
  // byte counts, pass unchanged. It must take the call's result directly, before anything else can
  // change errno.
  return value < 0 ? -errno : value;
}

static int GetAttr(const char* path, struct stat* status, struct fuse_file_info* info) {
  (void)info;
  return Result(fstatat(root, Under(path), status, AT_SYMLINK_NOFOLLOW));
}

static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* info, enum fuse_readdir_flags flags) {
  (void)offset, (void)info, (void)flags;
  const int fd = openat(root, Under(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == NULL) {
    close(fd);
    return -errno;
  }
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    // An offset of 0 for each entry tells FUSE that the whole listing is given in one call, which
    // is why the offset argument can be ignored.
    fill(buffer, entry->d_name, NULL, 0, 0);
  }
  // Closes fd as well, which the stream has owned since fdopendir succeeded.
  closedir(dir);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* info) {
  const int fd = openat(root, Under(path), info->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  // Read, Write and the calls given an info use this descriptor until Release closes it.
  info->fh = (uint64_t)fd;
  // Every read reaches this file system, so that a failing one fails.
  info->direct_io = Failing(path) ? 1 : 0;
  return 0;
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* info) {
  const int fd = openat(root, Under(path), info->flags, mode);
  if (fd < 0) return -errno;
  info->fh = (uint64_t)fd;
  return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset,
                struct fuse_file_info* info) {
  if (Failing(path)) {
    if (offset >= kGoodBytes) return -EIO;
    // A read across the limit is cut short: 100 bytes at offset 200 become 56, and the next read,
    // at 256, gets EIO.
    if (offset + (off_t)size > kGoodBytes) size = (size_t)(kGoodBytes - offset);
  }
  return Result((int)pread((int)info->fh, buffer, size, offset));
}

static int Write(const char* path, const char* buffer, size_t size, off_t offset,
                 struct fuse_file_info* info) {
  (void)path;
  return Result((int)pwrite((int)info->fh, buffer, size, offset));
}

static int Release(const char* path, struct fuse_file_info* info) {
  (void)path;
  close((int)info->fh);
  return 0;
}

static int Rename(const char* from, const char* to, unsigned int flags) {
  return Result(renameat2(root, Under(from), root, Under(to), flags));
}

static int Link(const char* from, const char* to) {
  return Result(linkat(root, Under(from), root, Under(to), 0));
}

static int Unlink(const char* path) {
  return Result(unlinkat(root, Under(path), 0));
}

static int MakeDir(const char* path, mode_t mode) {
  return Result(mkdirat(root, Under(path), mode));
}

static int RemoveDir(const char* path) {
  return Result(unlinkat(root, Under(path), AT_REMOVEDIR));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* info) {
  // With an open file its descriptor is used; otherwise the path is opened just for this call.
  if (info != NULL) return Result(ftruncate((int)info->fh, size));
  const int fd = openat(root, Under(path), O_WRONLY);
  if (fd < 0) return -errno;
  // The result is taken before close, which could overwrite errno.
  const int result = Result(ftruncate(fd, size));
  close(fd);
  return result;
}

static int SetTimes(const char* path, const struct timespec times[2], struct fuse_file_info* info) {
  if (info != NULL) return Result(futimens((int)info->fh, times));
  return Result(utimensat(root, Under(path), times, AT_SYMLINK_NOFOLLOW));
}

static int ChangeMode(const char* path, mode_t mode, struct fuse_file_info* info) {
  if (info != NULL) return Result(fchmod((int)info->fh, mode));
  return Result(fchmodat(root, Under(path), mode, 0));
}

static int ReadLink(const char* path, char* buffer, size_t size) {
  // readlinkat writes no terminating NUL, so one byte is kept for it; a longer target is cut.
  // Success is 0, not the length.
  const ssize_t got = readlinkat(root, Under(path), buffer, size - 1);
  if (got < 0) return -errno;
  buffer[got] = '\0';
  return 0;
}

static int SymLink(const char* target, const char* path) {
  // The target is stored as given, without Under: it is the link's text, not a path to look up
  // here.
  return Result(symlinkat(target, root, Under(path)));
}

static void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  // What the source holds is what is seen, at once.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // Inode numbers come from the source through GetAttr, so hard links to one file show the same
  // number.
  config->use_ino = 1;
  return NULL;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .readlink = ReadLink,
    .mkdir = MakeDir,
    .unlink = Unlink,
    .rmdir = RemoveDir,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChangeMode,
    .truncate = Truncate,
    .open = Open,
    .read = Read,
    .write = Write,
    .release = Release,
    .readdir = ReadDir,
    .init = Init,
    .create = Create,
    .utimens = SetTimes,
};

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SOURCE MOUNTPOINT\n", argv[0]);
    return 2;
  }
  root = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (root < 0) {
    perror(argv[1]);
    return 1;
  }
  // -f keeps the process in the foreground, -s handles one request at a time, and
  // default_permissions has the kernel check access by the modes GetAttr reports. The count passed
  // below, 6, leaves out the closing NULL.
  char* fuse_argv[] = {argv[0], "-f", "-s", "-o", "default_permissions", argv[2], NULL};
  return fuse_main(6, fuse_argv, &kOperations, NULL);
}
