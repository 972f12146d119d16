// Error types raised by the generic containers. Each carries a fixed English message as what();
// the argument errors also name the offending parameter where there is one. Any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace pomelu {

// A failure with nothing more specific to say, e.g. removing from an empty deque.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// An argument that the callee cannot work with. paramName() is empty when no single parameter
// is to blame.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const std::string& message, std::string paramName = {})
      : std::invalid_argument(message), paramName_(std::move(paramName)) {}

  const std::string& paramName() const noexcept { return paramName_; }

 private:
  std::string paramName_;
};

// A required argument that was not given.
class ArgumentNullError : public ArgumentError {
 public:
  explicit ArgumentNullError(std::string paramName,
                             const std::string& message = "Value cannot be null.")
      : ArgumentError(message, std::move(paramName)) {}
};

// An argument outside the values the callee accepts.
class ArgumentOutOfRangeError : public ArgumentError {
 public:
  explicit ArgumentOutOfRangeError(
      std::string paramName,
      const std::string& message = "Specified argument was out of the range of valid values.")
      : ArgumentError(message, std::move(paramName)) {}
};

// A call that is not valid in the object's present state.
class InvalidOperationError : public std::logic_error {
 public:
  explicit InvalidOperationError(const std::string& message) : std::logic_error(message) {}
};

}  // namespace pomelu
