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
  // Another report's lines and warnings, after these.
  void Append(const CheckReport& other) {
    text_ += other.text_;
    warnings_ += other.warnings_;
  }
  int Warnings() const { return warnings_; }
  // The whole report, ending with "no warnings", "1 warning" or "N warnings".
  std::string Finish() const {
    if (warnings_ == 0) return text_ + "no warnings\n";
    return text_ + std::to_string(warnings_) + (warnings_ == 1 ? " warning\n" : " warnings\n");
  }

 private:
  std::string text_;
  int warnings_ = 0;
};

}  // namespace lw
