// run.cc: the tidy run and its depth-first walk.
#include "objtidy/run.h"

#include "objtidy/recognize.h"
#include "platform/signals.h"

namespace {

constexpr Site kSiteCreateLibraryList{0x0001, 0x0001};
constexpr Site kSiteCreateDuplicateList{0x0001, 0x0002};
constexpr Site kSiteOpenStartDir{0x0001, 0x0003};
constexpr Site kSiteWriteDuplicateList{0x0001, 0x0004};
constexpr Site kSiteCloseDuplicateList{0x0001, 0x0005};
constexpr Site kSiteWriteLibraryList{0x0001, 0x0006};
constexpr Site kSiteCloseLibraryList{0x0001, 0x0007};
constexpr Site kSiteEnterDirectory{0x0001, 0x0008};

// Any of these bits makes an entry something other than a plain file.
constexpr std::uint8_t kNotPlain =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory;

void WriteSummary(TextWriter& list, std::uint32_t count,
                  std::string_view none, std::string_view one,
                  std::string_view many) {
  if (count == 0) {
    list.WriteLine(none);
  } else if (count == 1) {
    list.WriteLine(one);
  } else {
    list.WriteNumber(static_cast<std::int32_t>(count));
    list.WriteLine(many);
  }
}

void CheckBreak() {
  if (BreakRequested()) throw BreakStop();
}

}  // namespace

std::string StartDirFor(std::string_view argument) {
  std::string dir(argument);
  if (dir.empty() || dir.back() != kPathSeparator) dir.push_back(kPathSeparator);
  return dir;
}

int RunTidy(FileSystem& fs, TextWriter& report, ReportBytes shown,
            std::string_view argument) {
  TidyRun run(fs, report, shown);
  run.path = StartDirFor(argument);
  // A start directory that cannot be listed is reported before the lists
  // of an earlier run are emptied.
  const std::unique_ptr<Directory> start =
      fs.OpenWalkRoot(run.path, kSiteOpenStartDir);

  const std::unique_ptr<OutputFile> library_file =
      fs.Create("HP-LIBS.LST", kSiteCreateLibraryList);
  TextWriter library_list(*library_file, kSiteWriteLibraryList);
  const std::unique_ptr<OutputFile> duplicate_file =
      fs.Create("HP-DBL.LST", kSiteCreateDuplicateList);
  TextWriter duplicate_list(*duplicate_file, kSiteWriteDuplicateList);
  run.library_list = &library_list;
  run.duplicate_list = &duplicate_list;

  try {
    ScanDirectory(run, *start, 0);
    CheckBreak();
    WriteSummary(duplicate_list, run.duplicate_count,
                 "No duplicate file found.", "One duplicate file found.",
                 " duplicate files found.");
    duplicate_list.Flush();
    duplicate_file->Close(kSiteCloseDuplicateList);
    WriteSummary(library_list, run.library_count,
                 "No HP48-library file found.", "One library file found.",
                 " libraries found.");
    library_list.Flush();
    library_file->Close(kSiteCloseLibraryList);
  } catch (...) {
    // The lists keep every line of the work done before the stop.
    duplicate_list.FlushQuietly();
    library_list.FlushQuietly();
    throw;
  }
  return 0;
}

void ScanDirectory(TidyRun& run, Directory& dir, std::size_t depth) {
  if (run.listings.size() <= depth) run.listings.emplace_back();
  Listing& listing = run.listings[depth];
  run.fs.List(dir, listing);
  const std::size_t path_length = run.path.size();
  for (std::size_t i = 0; i < listing.size(); ++i) {
    // A break is acted on between files, never while one is being moved.
    CheckBreak();
    const ListedEntry entry = listing[i];
    if ((entry.attributes & kNotPlain) == 0) {
      ProcessFile(run, dir, entry);
      continue;
    }
    // A read-only, hidden or system file holds no entries of its own.
    if ((entry.attributes & kAttrDirectory) == 0) continue;
    const std::unique_ptr<Directory> sub =
        run.fs.OpenSubdirectory(dir, entry, kSiteEnterDirectory);
    if (!sub) continue;
    run.path.append(entry.name).push_back(kPathSeparator);
    ScanDirectory(run, *sub, depth + 1);
    run.path.resize(path_length);
  }
}
