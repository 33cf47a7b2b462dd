// program_run.h: running a built program (objtidy or memomerge) as a child
// in a directory of its own, with extra environment (the fault injector),
// its standard output captured from a pipe or a pseudo-terminal, and
// stopped by a signal at a chosen moment.
#ifndef TESTS_FAULTS_PROGRAM_RUN_H_
#define TESTS_FAULTS_PROGRAM_RUN_H_

#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace faults {

using Output = support::Output;
using Outcome = support::ChildResult;

// One run of `program`, started at once in a session of its own (so it
// has no controlling terminal unless the output is one).
class Program : public support::ChildProcess {
 public:
  Program(const std::string& program, const std::vector<std::string>& args,
          const std::string& cwd,
          const std::map<std::string, std::string>& env = {},
          Output output = Output::kPipe)
      : ChildProcess(Launch(program, args, cwd, env, output)) {}

  Outcome Finish(int timeout_ms = 30000) {
    return ChildProcess::Finish(timeout_ms);
  }

 private:
  static support::ChildLaunch Launch(const std::string& program,
                                 const std::vector<std::string>& args,
                                 const std::string& cwd,
                                 const std::map<std::string, std::string>& env,
                                 Output output) {
    support::ChildLaunch launch;
    launch.argv = {program};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.cwd = cwd;
    launch.env = env;
    launch.output = output;
    launch.new_session = true;
    return launch;
  }
};

inline Outcome Run(const std::string& program,
                   const std::vector<std::string>& args, const std::string& cwd,
                   const std::map<std::string, std::string>& env = {},
                   Output output = Output::kPipe) {
  Program child(program, args, cwd, env, output);
  return child.Finish();
}

// True when `text` is nothing but whole lines, each ended by CR LF, with no
// other CR or LF in them.
inline bool WholeDosLines(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return false;
    if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      ++i;
    }
  }
  return text.empty() ||
         (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

// The CR LF lines of `text`; a last piece without its line end is dropped
// into `tail`.
inline std::vector<std::string> DosLines(const std::string& text,
                                         std::string* tail = nullptr) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (tail != nullptr) *tail = text.substr(at);
  return lines;
}

}  // namespace faults

#endif  // TESTS_FAULTS_PROGRAM_RUN_H_
