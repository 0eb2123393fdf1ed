// Failures of the release tool. Every one ends the command with a single line
// "tavo_release: <message>" on standard error, so messages are one line and
// name the file or option at fault.
#pragma once

#include <stdexcept>

namespace corvane::release {

// A failure of the work itself: unreadable key, refused source folder,
// unwritable output.
class ReleaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A command line the tool cannot understand; exits with the usage status.
class UsageError : public ReleaseError {
  public:
    using ReleaseError::ReleaseError;
};

// The text of errno for messages ("No such file or directory").
const char* systemErrorText(int errorNumber);

}  // namespace corvane::release
