// Runs the built program as a user would: in a directory, with arguments, its
// output captured byte for byte; optionally as an unprivileged user.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora::testing {

struct Outcome {
  int Code = -1;
  std::string Out, Err;
};

constexpr uid_t kNobody = 65534;

// A file of size bytes (sparse), made or emptied.
inline bool MakeSizedFile(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  bool ok = fd >= 0 && ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// The names in a directory, "." and ".." left out.
inline std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunOptions {
  std::string Cwd = "/";
  bool AsNobody = false;
  std::string StdoutPath;           // empty: captured
  std::string StderrPath;           // empty: captured; else appended to
  bool StdoutReaderGone = false;    // standard output is a pipe nobody reads
  std::vector<std::string> Env;     // NAME=value, added to the environment
  std::string Redirections;         // shell redirections for the run ("2> f"), from Cwd
  bool CwdRemoved = false;          // the working directory is removed before the run
};

// Enters path one component at a time, so that a directory deeper than a path can
// name is reached as well.
inline bool EnterStepwise(const std::string& path) {
  if (path.empty() || path[0] != '/' || chdir("/") != 0) return false;
  size_t at = 1;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && chdir(path.substr(at, end - at).c_str()) != 0) return false;
    at = end + 1;
  }
  return true;
}

inline Outcome RunKelvora(const std::vector<std::string>& args, const RunOptions& o) {
  char outTemplate[] = "/tmp/kelvora-out-XXXXXX";
  char errTemplate[] = "/tmp/kelvora-err-XXXXXX";
  int outFd = mkstemp(outTemplate);
  int errFd = mkstemp(errTemplate);
  pid_t pid = fork();
  if (pid == 0) {
    if (!o.StdoutPath.empty()) {
      close(outFd);
      outFd = open(o.StdoutPath.c_str(), O_WRONLY);
    }
    if (!o.StderrPath.empty()) {
      close(errFd);
      errFd = open(o.StderrPath.c_str(), O_WRONLY | O_APPEND);
    }
    if (o.StdoutReaderGone) {
      int ends[2];
      if (pipe(ends) != 0) _exit(123);
      close(ends[0]);
      close(outFd);
      outFd = ends[1];
    }
    for (auto& e : o.Env) putenv(const_cast<char*>(e.c_str()));
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (!EnterStepwise(o.Cwd)) _exit(120);
    if (o.CwdRemoved && rmdir(o.Cwd.c_str()) != 0) _exit(124);
    if (o.AsNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(121);
    // With redirections, a shell sets them up as a user's command line would.
    std::string script = "exec \"$0\" \"$@\" " + o.Redirections;
    std::vector<char*> argv;
    if (!o.Redirections.empty())
      argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), script.data()};
    argv.push_back(const_cast<char*>(KELVORA_BINARY));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r;
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  close(outFd);
  close(errFd);
  r.Out = Slurp(outTemplate);
  r.Err = Slurp(errTemplate);
  unlink(outTemplate);
  unlink(errTemplate);
  return r;
}

}  // namespace kelvora::testing
