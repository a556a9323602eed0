// The result of a library operation: ok, or an error with the message the user sees.
//
// Messages are complete sentences for the error display and name the file involved, for
// example "Cannot open file /home/u/veltrane.tre". Where the system gave a reason (errno),
// it is kept apart in Reason() so that the fixed message texts stay exactly as they are.
#ifndef VELTRANE_LIBRARY_STATUS_H_
#define VELTRANE_LIBRARY_STATUS_H_

#include <string>
#include <utility>

namespace veltrane {

class [[nodiscard]] Status {
 public:
  enum class Code { kOk, kNotFound, kIOError, kCorruption, kInvalidArgument, kBusy };

  Status() = default;

  static Status Ok() { return Status(); }
  static Status NotFound(std::string message, std::string reason = {}) {
    return Status(Code::kNotFound, std::move(message), std::move(reason));
  }
  static Status IOError(std::string message, std::string reason = {}) {
    return Status(Code::kIOError, std::move(message), std::move(reason));
  }
  static Status Corruption(std::string message, std::string reason = {}) {
    return Status(Code::kCorruption, std::move(message), std::move(reason));
  }
  static Status InvalidArgument(std::string message, std::string reason = {}) {
    return Status(Code::kInvalidArgument, std::move(message), std::move(reason));
  }
  // Another process holds the library.
  static Status Busy(std::string message, std::string reason = {}) {
    return Status(Code::kBusy, std::move(message), std::move(reason));
  }

  bool IsOk() const { return FCode == Code::kOk; }
  bool IsNotFound() const { return FCode == Code::kNotFound; }
  bool IsIOError() const { return FCode == Code::kIOError; }
  bool IsCorruption() const { return FCode == Code::kCorruption; }
  bool IsInvalidArgument() const { return FCode == Code::kInvalidArgument; }
  bool IsBusy() const { return FCode == Code::kBusy; }

  Code GetCode() const { return FCode; }
  // The user-facing text, exactly as fixed (e.g. "Cannot create file %s" filled in).
  const std::string& Message() const { return FMessage; }
  // The system's reason, e.g. "No space left on device"; may be empty.
  const std::string& Reason() const { return FReason; }
  // Message, then the reason in parentheses when there is one.
  std::string ToString() const {
    if (IsOk()) return "OK";
    return FReason.empty() ? FMessage : FMessage + " (" + FReason + ")";
  }

 private:
  Status(Code code, std::string message, std::string reason)
      : FCode(code), FMessage(std::move(message)), FReason(std::move(reason)) {}

  Code FCode = Code::kOk;
  std::string FMessage;
  std::string FReason;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_STATUS_H_
