// Inside the survey: reading keys with the wide registry calls without letting hostile data end
// the survey. Every key is opened through one step (OpenForReading) that owns what it opens and
// says why a key that is there did not open; every value is read by a KeyReader. A missing key
// or value is an ordinary absence and says nothing; anything else that goes wrong leaves a note
// and a ReadFailure naming the entry it concerns.
//
// Names are kept twice: the exact UTF-16 a sub-key has (to open it again) and UTF-8 for what is
// shown, a lone surrogate there replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/KeyOwner.h"
#include "platform/registry/RegistryApi.h"
#include "survey/Survey.h"

namespace survey::detail {

// Where notes and failures go: the machine being made.
class Log {
 public:
  explicit Log(MachineSurvey& machine) : inventory_(machine) {}
  // A log for what decides no entry (the computer's Windows): what fails there is a note only,
  // so that check and audit do not end in an error over it.
  static Log NotesOnly(MachineSurvey& machine) {
    Log log(machine);
    log.failuresDecide_ = false;
    return log;
  }
  void Note(std::string note) { inventory_.notes.push_back(std::move(note)); }
  void Fail(const char* scope, const char* value, std::string note);

 private:
  MachineSurvey& inventory_;
  bool failuresDecide_ = true;
};

// A key as notes name it ("64-bit view: NET Framework Setup\NDP\v3.5") and the scope its
// failures count against.
struct Place {
  std::string where;
  const char* scope;  // a FrameworkEntry::key, kAllFrameworksScope or kRuntimesScope
  Place Below(std::string_view nameUtf8) const;
};
// "<view> view: <path>"
Place PlaceOf(const char* viewLabel, std::string_view path, const char* scope);

// An ASCII text (our own key and value names) as UTF-16.
std::u16string Wide(std::string_view ascii);
// What is shown of a registry name or text: UTF-8, a lone surrogate as U+FFFD.
std::string Shown(std::u16string_view utf16);

// Opens path below base for reading (samView: 0 or a KEY_WOW64_* flag). Empty when the key is
// missing (nothing said) or does not open (a note and a failure of place's scope, value "").
regapi::UniqueKey OpenForReading(regapi::Key base, std::u16string_view path, std::uint32_t samView,
                                 const Place& place, Log& log);

// A sub-key's name, exact and shown.
struct KeyName {
  std::u16string exact;
  std::string shown;
};

class KeyReader {
 public:
  // key stays the caller's.
  KeyReader(regapi::Key key, Place place, Log& log)
      : key_(key), place_(std::move(place)), log_(log) {}

  // REG_SZ or REG_EXPAND_SZ as UTF-8; a value without data reads as "".
  std::optional<std::string> String(const char* name);
  // REG_DWORD of exactly four bytes.
  std::optional<std::int32_t> Integer(const char* name);
  bool Has(const char* name) const;
  // Sub-key names in enumeration order; a failed listing keeps the names before it and says so.
  std::vector<KeyName> SubKeyNames();
  // Value names, shown, in enumeration order; the buffer is sized from the key's information
  // and grown on ERROR_MORE_DATA, so one long name loses nothing after it.
  std::vector<std::string> ValueNames();

 private:
  void Fail(const char* value, const std::string& message);

  regapi::Key key_;
  Place place_;
  Log& log_;
};

// One value of the key at path below base, read in one step: OpenForReading, then
// KeyReader::String or Integer. nullopt when the key or the value is missing or unreadable.
std::optional<std::string> ReadStringAt(regapi::Key base, std::u16string_view path,
                                        std::uint32_t samView, const Place& place, const char* name,
                                        Log& log);
std::optional<std::int32_t> ReadIntegerAt(regapi::Key base, std::u16string_view path,
                                          std::uint32_t samView, const Place& place,
                                          const char* name, Log& log);

// What a note says of a key that is there but does not open.
std::string CannotOpen(regapi::Status status);

}  // namespace survey::detail
