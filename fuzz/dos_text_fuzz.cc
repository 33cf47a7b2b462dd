// dos_text_fuzz.cc: the DOS text reader on any bytes, handed over in pieces
// of any size. Every line is at most its maximum, holds no CR, LF or
// end-of-file mark, comes from the bytes in order, and the reader reaches
// the end after at most one line per byte, empty from then on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "fuzz/memory_files.h"

namespace {

// Hands the bytes over at most `piece` at a time.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string_view bytes, std::size_t piece)
      : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t n, Site) override {
    const std::size_t k = std::min({n, piece_, bytes_.size()});
    if (k != 0) std::memcpy(buffer, bytes_.data(), k);
    bytes_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t max = 1 + data[0] % 255;
  const std::size_t piece = 1 + data[1] * 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  PieceSource source(bytes, piece);
  DosTextReader reader(source, Site{0, 0});
  std::string line;
  std::size_t at = 0;  // where the last line was found in the bytes
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    reader.ReadLine(line, max);
    fuzz::Check(line.size() <= max, "line longer than its maximum");
    fuzz::Check(line.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string::npos,
                "line holds a line end or the mark");
    const std::size_t found = bytes.find(line, at);
    fuzz::Check(found != std::string_view::npos, "line is not from the bytes in order");
    at = found + line.size();
  }
  // One line per byte at most: the reader is at its end now, and stays there.
  for (int i = 0; i < 2; ++i) {
    reader.ReadLine(line, max);
    fuzz::Check(line.empty(), "reader gives lines past the end");
  }
  return 0;
}
