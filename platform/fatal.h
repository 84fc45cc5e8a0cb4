// The run-time error rule: a failed file or directory operation stops the
// program through one place that restores the screen and the timer, prints
// what failed with the system's error text and exits non-zero.
#pragma once
#include <string>

namespace kal {

// DOS error codes the messages name.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosAccessDenied = 5;
constexpr int kDosWriteFault = 29;
constexpr int kDosReadFault = 30;

struct RunTimeError {
  int code = 0;         // DOS error code
  std::string what;     // what failed, with the file name
  std::string detail;   // the system's error text (SystemErrorText)
};

// The system's error text for an errno value, in German (CP437, as every
// text of the system): the C library's own texts are English here.
std::string SystemErrorText(int errno_value);
// The same text in UTF-8, for standard error and for the messages that are
// kept in UTF-8 until they are shown (the backup's, the floppy's, the printer's).
std::string SystemErrorTextUtf8(int errno_value);

// Throws RunTimeError; errno_value gives the system's text when non-zero.
[[noreturn]] void FailRunTime(int dos_code, const std::string& what, int errno_value = 0);

// The text printed for a run-time error.
std::string DescribeRunTimeError(const RunTimeError& e);

}  // namespace kal
