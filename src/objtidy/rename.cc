// rename.cc: moving an HP48 object file to its type name.
#include "objtidy/rename.h"

namespace {

constexpr Site kSiteToTempName{0x0004, 0x0001};
constexpr Site kSiteToNewName{0x0004, 0x0002};
constexpr Site kSiteBackToOldName{0x0004, 0x0003};

constexpr std::string_view kTempExtension = ".$$$";
constexpr std::string_view kDoubleLine = "        [Double]";
constexpr std::string_view kBlanks = "        ";

enum class Move { kRenamed, kDuplicate };

// Moves the file from its intermediate name to its new name, or back to
// its old name when the new one is taken. A failure other than a taken name
// also sends the file back before the run ends.
Move CompleteMove(TidyRun& run, Directory& dir, const std::string& old_name) {
  const bool temp_is_old = old_name == run.temp_name;
  RenameResult result;
  try {
    result = run.fs.RenameNoReplace(dir, run.temp_name, run.new_name,
                                    kSiteToNewName);
  } catch (const FatalError&) {
    if (!temp_is_old) {
      try {
        run.fs.RenameNoReplace(dir, run.temp_name, old_name,
                               kSiteBackToOldName);
      } catch (const FatalError&) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
  if (result == RenameResult::kDone) return Move::kRenamed;
  if (!temp_is_old &&
      run.fs.RenameNoReplace(dir, run.temp_name, old_name,
                             kSiteBackToOldName) == RenameResult::kTaken) {
    throw FatalError(5, kSiteBackToOldName);
  }
  return Move::kDuplicate;
}

}  // namespace

std::string_view BaseName(std::string_view name) {
  return name.substr(0, name.find('.'));
}

std::string_view MoveToTypeName(TidyRun& run, Directory& dir,
                                std::string_view name,
                                std::string_view type_code) {
  const std::string_view base = BaseName(name);
  if (!base.empty() && base.size() < kBlanks.size()) {
    run.report.Write(kBlanks.substr(base.size()));
  }
  run.temp_name.assign(base).append(kTempExtension);
  run.new_name.assign(base).append(".").append(type_code);
  run.old_name.assign(name);
  const std::string& old_name = run.old_name;

  // An object already under its intermediate name (left by a run that was
  // cut short) goes straight on to its new name.
  if (old_name != run.temp_name &&
      run.fs.RenameNoReplace(dir, old_name, run.temp_name, kSiteToTempName) ==
          RenameResult::kTaken) {
    throw FatalError(5, kSiteToTempName);
  }
  // The file now goes only by its intermediate name: whatever fails, it
  // must reach its new or its old name before the run ends.
  Move move;
  try {
    if (name == run.new_name) {
      run.report.Write(" (OK)");
    } else {
      ShowInReport(run, run.new_name);
    }
    run.report.EndLine();
  } catch (const FatalError&) {
    CompleteMove(run, dir, old_name);
    throw;
  }
  move = CompleteMove(run, dir, old_name);
  if (move == Move::kDuplicate) {
    run.report.WriteLine(kDoubleLine);
    run.duplicate_list->Write(run.path);
    run.duplicate_list->Write(name);
    run.duplicate_list->EndLine();
    ++run.duplicate_count;
  }
  return run.new_name;
}
