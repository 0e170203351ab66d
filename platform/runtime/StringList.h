// An unsorted list of 8-bit texts. Reading outside the list raises EStringListError with the
// run-time's own message, which the program shows to the user as it stands.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TStringList {
 public:
  using ChangeHandler = std::function<void()>;

  int Count() const { return static_cast<int>(strings_.size()); }
  // Raises EStringListError "List index (N) out of bounds" for an index outside 0..Count()-1.
  const std::string& operator[](int index) const;
  const std::string& Strings(int index) const { return (*this)[index]; }
  int Add(std::string text);
  void Clear();

  // Called after every change, so an owner can mirror the list (a row's sub-items) elsewhere.
  void SetOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }

 private:
  void Changed() const;

  std::vector<std::string> strings_;
  ChangeHandler onChange_;
};
