// The run-time's text file for writing, in the Pascal manner: Assign a name, Rewrite, Write
// and WriteLn, Close. Texts are written as the bytes they are; lines end with CR LF. Output
// is buffered in blocks of kBlockBytes. Every failure raises EInOutError with the run-time's
// message for it; the system's code reaches the message through one translation, below, that
// both file backends share.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/runtime/FileApi.h"

// The run-time's numbered I/O results that have a message of their own.
namespace inoutres {
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskFull = 101;
}  // namespace inoutres

// The run-time's I/O result for a Windows system error code: the codes above for the failures
// the run-time names, the system's code itself for any other.
int InOutResult(fileapi::Status systemError);
// The message EInOutError carries for a Windows system error code; a code without a name of
// its own reads "Unknown Run-Time error : NNN".
std::string InOutErrorMessage(fileapi::Status systemError);

class TTextFile {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  TTextFile() = default;
  // Flushes what is still buffered and releases the file, ignoring failures: a file left open
  // after an exception still keeps everything that was written to it.
  ~TTextFile();
  TTextFile(TTextFile&& other) noexcept;
  TTextFile& operator=(TTextFile&& other) noexcept;
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  // The UTF-8 name the next Rewrite creates; an open file is not affected.
  void Assign(std::string path) { path_ = std::move(path); }
  const std::string& Name() const { return path_; }
  bool IsOpen() const { return file_ != fileapi::kNoFile; }

  // Creates the file, or empties it when it exists. A file still open is closed first. On
  // failure the file is not open and an existing one is left untouched.
  void Rewrite();
  // The bytes of text, unchanged. Raises "File not open" when no Rewrite succeeded.
  void Write(std::string_view text) {
    // A report is many short writes: the common one, into room left in the block, stays
    // inline and does no more than copy.
    if (text.size() <= buffer_.size() - bufferedBytes_) {
      std::memcpy(buffer_.data() + bufferedBytes_, text.data(), text.size());
      bufferedBytes_ += text.size();
      return;
    }
    WriteThrough(text);
  }
  // Ends the line with CR LF.
  void WriteLn();
  void WriteLn(std::string_view text);
  // Writes what is buffered and releases the file; the file is released even when that
  // writing fails. Raises "File not open" when the file is not open.
  void Close();

 private:
  void RequireOpen() const;
  // A write that does not fit the block: flushes it, and hands text over directly when it is
  // larger than a block.
  void WriteThrough(std::string_view text);
  // Hands the buffer to the file. The buffer is emptied whatever happens, so a failed block
  // is not written a second time by a later flush.
  fileapi::Status FlushBuffer() noexcept;
  void Release() noexcept;

  std::string path_;
  fileapi::File file_ = fileapi::kNoFile;
  // The block: kBlockBytes long while the file is open, empty otherwise (so nothing fits and
  // every write goes the checked way); the first bufferedBytes_ of it wait to be written.
  std::string buffer_;
  std::size_t bufferedBytes_ = 0;
};
