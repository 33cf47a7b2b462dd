// string_sink.h: byte sinks and sources in memory, for tests of writers,
// readers and the report.
#ifndef TESTS_SUPPORT_STRING_SINK_H_
#define TESTS_SUPPORT_STRING_SINK_H_

#include <algorithm>
#include <cstddef>
#include <string>

#include "common/dos_text.h"

// Collects what is written; can be told to fail like a full disk once it
// holds `capacity` bytes.
class StringSink : public ByteSink {
 public:
  explicit StringSink(std::size_t capacity = std::string::npos)
      : capacity_(capacity) {}
  void Write(const char* data, std::size_t n, Site site) override {
    ++writes_;
    if (bytes_.size() + n > capacity_) {
      bytes_.append(data, capacity_ - bytes_.size());
      throw FatalError(101, site);
    }
    bytes_.append(data, n);
  }
  const std::string& bytes() const { return bytes_; }
  int writes() const { return writes_; }

 private:
  std::size_t capacity_;
  std::string bytes_;
  int writes_ = 0;
};

// Hands out `bytes` in pieces of at most `piece` bytes, so that readers are
// seen across buffer ends.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes, std::size_t piece = 1 << 20)
      : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t n, Site) override {
    ++reads_;
    const std::size_t k = std::min({n, piece_, bytes_.size() - at_});
    bytes_.copy(buffer, k, at_);
    at_ += k;
    return k;
  }
  int reads() const { return reads_; }
  std::size_t consumed() const { return at_; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

#endif  // TESTS_SUPPORT_STRING_SINK_H_
