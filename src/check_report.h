// The settings check's report: its lines, the warnings among them counted, and the line that
// sums them up at the end.
#pragma once

#include <string>

namespace lw {

class CheckReport {
 public:
  // A line of the report; the line end is added.
  void Line(const std::string& text) { text_ += text + "\n"; }
  // "warning: " and text: something that keeps the watch from doing what its user meant.
  void Warn(const std::string& text) {
    text_ += "warning: " + text + "\n";
    ++warnings_;
  }
  // "error: " and text: something that keeps the watchdog from starting at all.
  void Error(const std::string& text) {
    text_ += "error: " + text + "\n";
    ++errors_;
  }
  // Another report's lines, warnings and errors, after these.
  void Append(const CheckReport& other) {
    text_ += other.text_;
    warnings_ += other.warnings_;
    errors_ += other.errors_;
  }
  int Warnings() const { return warnings_; }
  int Errors() const { return errors_; }
  // The lines so far, without the summary.
  const std::string& Text() const { return text_; }
  // The whole report, ending with "no problems", or the errors and then the warnings counted:
  // "1 error", "2 warnings", "1 error, 2 warnings".
  std::string Finish() const {
    if (warnings_ == 0 && errors_ == 0) return text_ + "no problems\n";
    std::string summary;
    if (errors_ > 0) summary = Counted(errors_, "error");
    if (warnings_ > 0) summary += (summary.empty() ? "" : ", ") + Counted(warnings_, "warning");
    return text_ + summary + "\n";
  }

 private:
  static std::string Counted(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
  }
  std::string text_;
  int warnings_ = 0;
  int errors_ = 0;
};

}  // namespace lw
