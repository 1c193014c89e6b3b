// The application's data as far as the setup reads and writes it: the master data file
// with its master record, the pond file, and the data version. The master record is kept
// as its bytes, and each field is encoded at its offset, so the record goes to and from
// the file unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

// The data folder and the data files; drive-relative, below the program folder.
inline constexpr std::string_view kStammDatei = "\\WWEIHERIXD\\TEICH\\stamm.dat";
inline constexpr std::string_view kTeichDatei = "\\WWEIHERIXD\\TEICH\\teichdat.dat";

// The data version of this release, and the one it converts from.
inline constexpr std::string_view kDatenVersion = "3.7";
inline constexpr std::string_view kVorgaengerVersion = "3.6";

inline constexpr std::size_t kStammSatzLaenge = 11770;
inline constexpr std::size_t kTeichSatzLaenge = 7969;

class StammSatz {
 public:
  // The fields the setup reads and writes, at their places in the application's record;
  // the bytes between them belong to fields the setup passes over.
  static constexpr std::size_t kFehlerArt = 91;  // 2 = I/O error, 4 = internal error
  static constexpr std::size_t kSizeFehlerArt = 1;
  static constexpr std::size_t kFehlerCode = 94;  // signed, little-endian
  static constexpr std::size_t kSizeFehlerCode = 4;
  static constexpr std::size_t kFehlerNr = 102;  // signed, little-endian
  static constexpr std::size_t kSizeFehlerNr = 4;
  static constexpr std::size_t kSignalAn = kFehlerNr + kSizeFehlerNr;  // nonzero = tones on
  static constexpr std::size_t kSizeSignalAn = 1;
  static constexpr std::size_t kVersion = 109;  // length byte, then the characters

  std::uint8_t fehler_art() const;
  void set_fehler_art(std::uint8_t v);
  std::int32_t fehler_code() const;
  void set_fehler_code(std::int32_t v);
  std::int32_t fehler_nr() const;
  void set_fehler_nr(std::int32_t v);
  // The data version of the installed data, e.g. "3.7".
  std::string version() const;
  // Writes the length byte and the characters; the bytes behind them stay as they were.
  void set_version(std::string_view v);
  std::uint8_t signal_an() const;
  void set_signal_an(std::uint8_t v);

  std::array<std::uint8_t, kStammSatzLaenge> bytes{};

  bool operator==(const StammSatz&) const = default;
};

}  // namespace formats
