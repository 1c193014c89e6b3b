// Installation runs from an archive on the medium M: onto drive D:, with the user's part
// played by the robot: the files written, the messages shown, and what happens with
// damaged archives, full disks and files held open.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "backup/datensicher.h"
#include "backup/inputzeiglws.h"
#include "backup/sicherung.h"
#include "common/endebild.h"
#include "common/programm.h"
#include "common/zustand.h"
#include "formats/archive.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/endian.h"
#include "formats/medium.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "installer/setupunit.h"
#include "medium/archive.h"
#include "medium/texts.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/outcome_text.h"
#include "support/system_test.h"
#include "tables/btab.h"
#include "tables/tabelle.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
using namespace cp1252::literals;
namespace robot = ui::robot;

namespace {

struct Datei {
  std::string name;                  // code page 1252
  std::vector<std::string> bloecke;  // contents of its blocks
};

std::string Inhalt(const Datei& d) {
  std::string s;
  for (const auto& b : d.bloecke) s += b;
  return s;
}

class Installation : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    infos_.clear();
    drive('C');
    drive('M');
    drive('D');
    ASSERT_TRUE(platform::change_directory("M:\\"));
    std::ifstream in(WX_TEXT_SOURCE, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    texte_ = Datei{std::string(formats::kTextDatei),
                   {medium::encode_text_file(medium::parse_text_source(source, "t").records)}};
    // The initial data set, which the data check restores into the empty drive.
    satz_ = support::satz_bauen(
        {{std::string(formats::stamm_datei), {support::stamm_satz(formats::kDatenVersion)}}});
    write_file(Medium(Anfangssatz(".W01")), satz_.kopf);
    write_file(Medium(Anfangssatz(".001")), satz_.daten);
  }

  // Writes the archive pair to the medium; `anzahl` defaults to the number of files.
  void Archiv(const std::vector<Datei>& dateien, std::optional<int> anzahl = {},
              const std::string& anhang = "") {
    // The count in the catalog is set apart from the entries, so a test can claim 31 or 0 while
    // the entries themselves stay sound. The data file has no names or total lengths: only the
    // block counts here tell a reader where one file ends.
    formats::Catalog k;
    k.anzahl = static_cast<std::uint8_t>(anzahl.value_or(static_cast<int>(dateien.size())));
    std::string daten;
    for (std::size_t i = 0; i < dateien.size(); ++i) {
      k.eintraege[i].name = dateien[i].name;
      k.eintraege[i].bloecke = static_cast<std::uint16_t>(dateien[i].bloecke.size());
      for (const auto& b : dateien[i].bloecke) {
        // Each block is its length as two bytes, low byte first, then its bytes: "ab" becomes 02
        // 00 61 62, and an empty block just 00 00.
        std::uint8_t kopf[2];
        formats::put_u16le(kopf, static_cast<std::uint16_t>(b.size()));
        daten.append(reinterpret_cast<char*>(kopf), 2);
        daten += b;
      }
    }
    std::array<std::uint8_t, formats::kKatalogGroesse> katalog{};
    formats::encode_catalog(k, katalog);
    write_file(Medium(formats::kKatalogDatei), std::string(katalog.begin(), katalog.end()));
    write_file(Medium(formats::kDatenDatei), daten + anhang);
  }

  static std::string Medium(std::string_view name) { return "M:\\" + std::string(name); }
  // The drive D: path of a file in the program folder.
  static std::string Programm(std::string_view name) {
    return "D:" + std::string(formats::kProgrammOrdner) + "\\" + std::string(name);
  }
  // The initial data set's header (".W01") or data file (".001"), and where it goes.
  static std::string Anfangssatz(std::string_view endung) {
    return formats::satz_name(0) + std::string(endung);
  }
  static std::string Sicherung(std::string_view name) {
    return "C:" + std::string(formats::sich_ordner) + "\\" + std::string(name);
  }
  static const std::string& Dokument(std::size_t i) { return formats::dokumente().at(i); }

  // Runs the setup: the letter typed, OK, message 32 answered when it comes. Returns the
  // plain message boxes shown.
  std::vector<std::string> Installieren(std::string_view lw = "D") {
    robot::when("setupfrm", [lw](ui::Form& f) {
      robot::replace_text(f, "Edit1", lw);
      robot::click(f, "k_ok");
    });
    support::answer_every_message(&infos_);
    // A restore that finds no set asks for another drive: the user gives up.
    support::answer_every_question("button_esc");
    try {
      setup_ausfuehren();
      ADD_FAILURE() << "the run returned";
    } catch (const platform::virtual_process::ProcessEnded& e) {
      EXPECT_EQ(e.exit_code, 0);
    }
    std::vector<std::string> texts;
    for (const auto& b : ui::headless::message_boxes()) texts.push_back(b.text);
    return texts;
  }

  // The initial set was restored and the run ended with message 32.
  bool Erfolg() const {
    // Both messages are required, in this order and with nothing else: a restore without the
    // closing message 32, or the reverse, is no success.
    return infos_.size() == 2 && infos_[0] == text('T', 9609) + "  (9415)" &&
           infos_[1] == text('T', 9609) + "  (32)";
  }

  // The initial set was restored, and no success message followed it.
  bool NurEingelesen() const {
    return infos_ == std::vector<std::string>{text('T', 9609) + "  (9415)"};
  }
  // The restore found no set on C, asked for another drive and was cancelled.
  bool KeinSatzGefunden() const {
    return infos_ ==
           std::vector<std::string>{text('T', 9609) + "  (9910)", text('T', 9609) + "  (9408)"};
  }

  // The closing message that names the files not copied, each with its reason (UTF-8).
  static std::string NichtKopiert(const std::vector<std::pair<std::string, std::string>>& dateien) {
    std::string meldung = text('I', 33);
    for (const auto& [datei, grund] : dateien) {
      meldung += "\n" + datei + ": " + cp1252::from_utf8(grund).value_or("?");
    }
    return meldung;
  }

  // Puts the medium's files, as far as there are any on M:, into `ordner` and makes that
  // the setup's folder.
  void MediumNach(const std::string& ordner) {
    // Files are copied, not moved, so the originals on M: remain for a byte comparison afterwards.
    // Files not on M: are passed over, which lets a test use a medium without documents.
    std::vector<std::string> namen = {std::string(formats::kKatalogDatei),
                                      std::string(formats::kDatenDatei), Anfangssatz(".W01"),
                                      Anfangssatz(".001")};
    for (const auto& d : formats::dokumente()) namen.push_back(d);
    for (const auto& n : namen) {
      if (exists(Medium(n))) write_file(ordner + "\\" + n, read_file(Medium(n)));
    }
    ASSERT_TRUE(platform::change_directory(ordner)) << ordner;
  }

  // Makes every folder of `pfad` ("X:\A\B...").
  static void Ordner(const std::string& pfad) {
    for (std::size_t i = pfad.find('\\', 3);; i = pfad.find('\\', i + 1)) {
      platform::create_folder(pfad.substr(0, i));
      platform::io_result();
      if (i == std::string::npos) break;
    }
  }

  // Every document the medium has, with contents of its own.
  void Dokumente() {
    for (std::size_t i = 0; i < formats::kDokumentAnzahl; ++i) {
      // Five characters, one digit and 5000 more make 5006 bytes, the size AllesAngekommen()
      // expects; that holds as long as the index has one digit.
      write_file(Medium(Dokument(i)), "%PDF " + std::to_string(i) + std::string(5000, 'd'));
    }
  }

  // The documents and the set arrived byte for byte as the medium has them.
  void AllesAngekommen(const std::string& medium) {
    for (std::size_t i = 0; i < formats::kDokumentAnzahl; ++i) {
      const std::string kopie = read_file(Programm(Dokument(i)));
      EXPECT_TRUE(kopie == read_file(medium + Dokument(i))) << Dokument(i);
      // Two missing files would compare equal as "<missing>"; the fixed size rules that out.
      EXPECT_EQ(kopie.size(), 5006u) << Dokument(i);
    }
    EXPECT_TRUE(read_file(Sicherung(Anfangssatz(".W01"))) == satz_.kopf);
    EXPECT_TRUE(read_file(Sicherung(Anfangssatz(".001"))) == satz_.daten);
  }

  // The longest name the setup reads from its folder.
  static std::size_t LaengsterName() {
    // Starting with the header's name covers the data file too, since ".W01" and ".001" are
    // equally long. The path tests use the result to land exactly on the longest permitted folder.
    std::size_t n = Anfangssatz(".W01").size();
    for (const auto& d : formats::dokumente()) n = std::max(n, d.size());
    return n;
  }

  // The step comes before the slash and the code after it; the name follows the code without a
  // space. Step 6 with code 3 gives "Fehler :6/3" and then the file's path, or nothing if no file
  // is concerned.
  static std::string Meldung(int schritt, int code, const std::string& name) {
    return "Probleme bei der Installation;Fehler :" + std::to_string(schritt) + "/" +
           std::to_string(code) + name + " Bitte wenden Sie sich an VESKAN";
  }

  Datei texte_;
  support::Satz satz_;
  std::vector<std::string> infos_;
};

// The checksum list of what the medium holds now: one line per archive file (as the
// files are meant to be) and per document and set file on M:.
formats::ChecksumList ListeFuer(const std::vector<Datei>& dateien,
                                const std::function<std::string(const std::string&)>& lesen) {
  // Reading the medium is passed in as a function because read_file() belongs to the fixture and
  // this is a free function.
  formats::ChecksumList liste;
  for (std::size_t i = 0; i < dateien.size(); ++i) {
    const std::string inhalt = Inhalt(dateien[i]);
    // Archive files are numbered from 1 in catalog order, while files lying openly on the medium
    // get the number 0. Size and checksum cover the joined contents, without the block lengths
    // stored in the archive.
    liste.entries.push_back({static_cast<std::uint16_t>(i + 1), dateien[i].name, inhalt.size(),
                             formats::checksum_of(formats::as_bytes(inhalt))});
  }
  std::vector<std::string> namen(formats::dokumente().begin(), formats::dokumente().end());
  namen.push_back(formats::satz_name(0) + ".W01");
  namen.push_back(formats::satz_name(0) + ".001");
  for (const std::string& name : namen) {
    const std::string inhalt = lesen("M:\\" + name);
    // A medium need not have every document; without this line the text "<missing>" itself would
    // be listed with its checksum.
    if (inhalt == "<missing>") continue;
    liste.entries.push_back(
        {0, name, inhalt.size(), formats::checksum_of(formats::as_bytes(inhalt))});
  }
  return liste;
}

TEST_F(Installation, WritesEveryFileByteForByte) {
  const std::vector<Datei> dateien = {
      texte_,
      {"\\WWEIHERIXD\\leer.dat", {}},
      {"\\WWEIHERIXD\\DLL\\null.dat", {"", "ab", "", "cd"}},
      {"\\WWEIHERIXD\\BILDER\\gross.bmp", {std::string(16384, 'x'), std::string(16384, 'y'), "z"}},
      {std::string("\\WWEIHERIXD\\Größe.txt"_cp), {std::string("äöü"_cp)}},
  };
  Archiv(dateien);
  write_file(Medium(Dokument(0)), "%PDF handbuch");
  write_file(Medium(Dokument(2)), "%PDF ratgeber");

  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  EXPECT_TRUE(Erfolg());
  for (const auto& d : dateien) EXPECT_EQ(read_file("D:" + d.name), Inhalt(d)) << d.name;
  for (std::string_view ordner : {"TEICH", "TDB", "PROT", "DLL", "EXPORT", "BILDER", "SPOOL"}) {
    std::vector<platform::DirEntry> e;
    EXPECT_EQ(platform::find_entries("D:\\WWEIHERIXD\\" + std::string(ordner),
                                     platform::attr::kDirectory, e),
              0)
        << ordner;
  }
  EXPECT_EQ(read_file(Programm(Dokument(0))), "%PDF handbuch");
  EXPECT_EQ(read_file(Programm(Dokument(2))), "%PDF ratgeber");
  EXPECT_EQ(read_file(Programm(Dokument(3))), "<missing>");
  EXPECT_EQ(read_file(Sicherung(Anfangssatz(".W01"))), satz_.kopf);
  EXPECT_EQ(read_file(Sicherung(Anfangssatz(".001"))), satz_.daten);
  EXPECT_EQ(
      read_file("D:" + std::string(formats::daten_ordner) + std::string(formats::stamm_datei)),
      support::stamm_satz(formats::kDatenVersion));
  EXPECT_FALSE(exists("D:\\WWEIHERIXD\\bbb1")) << "the set list's table file is gone";
  EXPECT_EQ(setupfrm, nullptr);
  EXPECT_EQ(app_lw.view(), "D:");
}

// A CD: every file of the medium is opened for reading only, and nothing is made there.
// Each module keeps its values in one record. After a whole run, which leaves values in
// each of them (the chosen set's header among them), the resets give every record its
// start value again.
TEST_F(Installation, AfterARunTheResetsLeaveNothingOfIt) {
  Archiv({texte_});
  Dokumente();
  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  ASSERT_TRUE(Erfolg());
  EXPECT_FALSE(sicherungslauf == Sicherungslauf{});
  EXPECT_FALSE(setupzustand == Setupzustand{});
  support::reset_all();
  Zustand start;
  start.tab_loesch_proc = tab_dateien_loeschen;  // as reset_all installs it
  EXPECT_TRUE(zustand == start);
  EXPECT_TRUE(sicherungszustand == Sicherungszustand{});
  EXPECT_TRUE(laufwerkszustand == Laufwerkszustand{});
  EXPECT_TRUE(sicherungslauf == Sicherungslauf{});
  EXPECT_TRUE(setupzustand == Setupzustand{});
  EXPECT_TRUE(tabellenzustand == Tabellenzustand{});
  EXPECT_TRUE(btabzustand == Btabzustand{});
  EXPECT_TRUE(endebildzustand == Endebildzustand{});
}

TEST_F(Installation, InstallsFromAMediumThatTakesNoWrite) {
  Archiv({texte_, {"\\WWEIHERIXD\\DLL\\prog.dll", {"abc"}}});
  Dokumente();
  fault_drives::read_only_drive('M');
  platform::RecordFile probe;
  EXPECT_FALSE(probe.create("M:\\probe", 1));
  EXPECT_EQ(platform::io_result(), platform::code::kAccessDenied);
  EXPECT_FALSE(platform::create_folder("M:\\ORDNER"));
  EXPECT_EQ(platform::io_result(), platform::code::kAccessDenied);

  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  EXPECT_TRUE(Erfolg());
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\DLL\\prog.dll"), "abc");
  AllesAngekommen("M:\\");
}

TEST_F(Installation, TellsWhereTheProgramsAre) {
  Archiv({texte_});
  std::string status;
  // The label has to be read while a message is open, because setupfrm is null once the run is
  // over.
  robot::when("infofrm", [&](ui::Form& f) {
    status = setupfrm->Label5.text();
    robot::click(f, "button_ok");
  });
  Installieren();
  EXPECT_EQ(status, "Sie finden die Programme im Ordner \\WWEIHERIXD auf Laufwerk D");
}

// Without the text file as entry 1 nothing can be installed: the run stops before it
// writes a file, says so in German and ends with the end picture's own words, although no
// text file was ever loaded.
TEST_F(Installation, ACatalogWithoutTheTextsFirstStopsBeforeWritingAnything) {
  const Datei a{"\\WWEIHERIXD\\a.dat", {"a"}};
  const struct {
    const char* was;
    std::vector<Datei> dateien;
    std::optional<int> anzahl;
    std::string name;  // quoted by the message
  } faelle[] = {
      {"no entry in use", {texte_, a}, 0, ""},
      {"entry 1 empty", {{"", {}}, texte_, a}, {}, ""},
      {"texts second", {a, texte_}, {}, a.name},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv(f.dateien, f.anzahl);
    write_file(Medium(Dokument(3)), "%PDF");
    std::string abschied;
    robot::when("endebildfrm", [&](ui::Form& e) { abschied = robot::text(e, "Label1"); });
    EXPECT_EQ(Installieren(),
              (std::vector<std::string>{Meldung(3, 13, f.name), "Installation abgebrochen"}));
    EXPECT_TRUE(infos_.empty()) << "no success message";
    EXPECT_EQ(abschied, text('T', 9610));
    EXPECT_FALSE(textfehler_melden) << "the shared routines never started";
    EXPECT_EQ(read_file("D:" + texte_.name), "<missing>");
    EXPECT_EQ(read_file("D:" + a.name), "<missing>");
    EXPECT_EQ(read_file(Programm(Dokument(3))), "<missing>");
    EXPECT_EQ(read_file(Sicherung(Anfangssatz(".W01"))), "<missing>");
  }
}

TEST_F(Installation, TheTextFileIsFoundInAnyCase) {
  Datei texte = texte_;
  // The entry names spell the folders in mixed case. The first must still be taken for the text
  // file, and the second must reach the program folder, which the drive finds in any case.
  texte.name = "\\wweiherixd\\Tdb\\TEXT.TXT";
  Archiv({texte, {"\\wWeiherixD\\b.dat", {"b"}}});
  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  EXPECT_TRUE(Erfolg());
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\b.dat"), "b");
}

// A text file that cannot be loaded leaves the run without texts from the medium: the
// messages it still shows are the built-in German ones, never blank.
TEST_F(Installation, ABrokenTextFileStillEndsWithGermanWords) {
  // The archive itself is sound, so the file is unpacked without an error and the trouble starts
  // only when its contents are loaded as texts.
  Archiv({{texte_.name, {"kein Textsatz"}}});
  std::string abschied;
  robot::when("endebildfrm", [&](ui::Form& e) { abschied = robot::text(e, "Label1"); });
  EXPECT_EQ(Installieren(),
            (std::vector<std::string>{
                std::string("DATEIEN fehlen; führen Sie bitte den SETUP-Lauf nochmals durch."_cp),
                "Installation abgebrochen"}));
  EXPECT_TRUE(infos_.empty());
  EXPECT_EQ(abschied, text('T', 9610));
  EXPECT_FALSE(abschied.empty());
}

TEST_F(Installation, AMissingFolderStopsWithStepSix) {
  // NEU is not one of the folders the setup makes, so creating x.dat fails with code 3, path not
  // found. The file after it must not be written either.
  Archiv({texte_, {"\\WWEIHERIXD\\NEU\\x.dat", {"x"}}, {"\\WWEIHERIXD\\y.dat", {"y"}}});
  EXPECT_EQ(Installieren(), (std::vector<std::string>{Meldung(6, 3, "\\WWEIHERIXD\\NEU\\x.dat"),
                                                      "Installation abgebrochen"}));
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\y.dat"), "<missing>");
}

TEST_F(Installation, AMissingCatalogStopsWithStepTwo) {
  Archiv({texte_});
  ASSERT_TRUE(platform::delete_file(Medium(formats::kKatalogDatei)));
  EXPECT_EQ(Installieren(),
            (std::vector<std::string>{Meldung(2, 2, ""), "Installation abgebrochen"}));
}

// A catalog shorter than its record stops with step 3 and code 100, naming entry 1 as far
// as the catalog holds it.
TEST_F(Installation, AShortCatalogNamesEntryOneAsFarAsItWasRead) {
  const struct {
    std::size_t laenge;  // of the catalog
    std::string name;
  } faelle[] = {
      {formats::kKatalogGroesse - 1, texte_.name},
      {2 + 10, texte_.name.substr(0, 10)},
      {1, ""},
      {0, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.laenge);
    fresh();
    Archiv({texte_, {"\\WWEIHERIXD\\a.dat", {"a"}}});
    std::filesystem::resize_file(platform::posix::host_path(Medium(formats::kKatalogDatei)),
                                 f.laenge);
    EXPECT_EQ(Installieren(),
              (std::vector<std::string>{Meldung(3, 100, f.name), "Installation abgebrochen"}));
    EXPECT_FALSE(exists("D:" + texte_.name));
  }
}

TEST_F(Installation, ADocumentHeldOpenIsPassedOver) {
  // The document has two blocks that the setup must read past although it writes neither;
  // otherwise z.dat would receive "neu".
  Archiv({texte_, {"\\WWEIHERIXD\\hilfe.pdf", {"neu", "er"}}, {"\\WWEIHERIXD\\z.dat", {"z"}}});
  ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD"));
  write_file("D:\\WWEIHERIXD\\hilfe.pdf", "alt");
  platform::RecordFile betrachter;
  // Keeps the file open during the whole run, as a viewer would, so the setup cannot replace it.
  // It is closed before the contents are read back.
  ASSERT_TRUE(betrachter.open("D:\\WWEIHERIXD\\hilfe.pdf", 1, platform::open_mode::kReadWrite));
  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  EXPECT_TRUE(Erfolg());
  betrachter.close();
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\hilfe.pdf"), "alt");
  EXPECT_EQ(read_file("D:\\WWEIHERIXD\\z.dat"), "z") << "the next entry starts at its own block";
}

TEST_F(Installation, ACapitalPdfHeldOpenStopsTheRun) {
  // The exception for documents goes by the extension in lower case: ".PDF" is treated like a
  // program file, and the sharing violation, 32, ends the run.
  Archiv({texte_, {"\\WWEIHERIXD\\HILFE.PDF", {"neu"}}});
  ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD"));
  write_file("D:\\WWEIHERIXD\\HILFE.PDF", "alt");
  platform::RecordFile betrachter;
  ASSERT_TRUE(betrachter.open("D:\\WWEIHERIXD\\HILFE.PDF", 1, platform::open_mode::kReadWrite));
  EXPECT_EQ(Installieren(), (std::vector<std::string>{Meldung(6, 32, "\\WWEIHERIXD\\HILFE.PDF"),
                                                      "Installation abgebrochen"}));
}

TEST_F(Installation, ExactlyFifteenMillionBytesAreEnoughToBegin) {
  Archiv({texte_});
  // The first check is made before the text file is written, the second after it.
  platform::posix::set_free_bytes('D',
                                  kMindestFrei + static_cast<std::int64_t>(Inhalt(texte_).size()));
  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  EXPECT_EQ(infos_.size(), 2u);
  std::vector<platform::DirEntry> e;
  EXPECT_EQ(platform::find_entries("D:\\WWEIHERIXD", platform::attr::kDirectory, e), 0);
}

// A document that does not fit is not copied; the others are, the data check restores the
// initial set all the same, and the run ends by naming the document instead of message 32.
TEST_F(Installation, ADocumentLargerThanTheFreeSpaceIsNamedAtTheEndAndTheDataAreRestored) {
  Archiv({texte_});
  write_file(Medium(Dokument(0)), "%PDF");
  std::filesystem::resize_file(platform::posix::host_path(Medium(Dokument(0))), 30000000);
  write_file(Medium(Dokument(3)), "%PDF klein");
  platform::posix::set_free_bytes('D', 20000000);
  EXPECT_EQ(Installieren(),
            std::vector<std::string>{NichtKopiert(
                {{Dokument(0), "Auf Laufwerk D ist nicht genügend Speicherplatz frei."}})});
  EXPECT_TRUE(NurEingelesen());
  EXPECT_EQ(read_file(Programm(Dokument(0))), "<missing>");
  EXPECT_EQ(read_file(Programm(Dokument(3))), "%PDF klein");
  EXPECT_EQ(read_file("D:" + std::string(formats::kStammDatei)),
            support::stamm_satz(formats::kDatenVersion));
}

// A header without its data file is no set: neither is left in the backup folder, so the
// restore finds no set there and asks for another drive; the user cancels. The run names
// the missing file at its end.
TEST_F(Installation, AHeaderWithoutItsDataFileIsNoSet) {
  Archiv({texte_});
  ASSERT_TRUE(platform::delete_file(Medium(Anfangssatz(".001"))));
  EXPECT_EQ(
      Installieren(),
      (std::vector<std::string>{
          NichtKopiert({{Anfangssatz(".001"), "Die Datei fehlt auf dem Installationsmedium."}}),
          "Installation abgebrochen"}));
  EXPECT_TRUE(KeinSatzGefunden());
  EXPECT_EQ(read_file(Sicherung(Anfangssatz(".W01"))), "<missing>");
  EXPECT_EQ(read_file(Sicherung(Anfangssatz(".001"))), "<missing>");
}

// Only a document the target drive holds open keeps its old version; a document on the
// medium that cannot be read, for whatever reason, is missing from the installation, and
// the run says so at its end.
TEST_F(Installation, ADocumentInUseOnTheMediumIsNotPassedOver) {
  Archiv({texte_});
  write_file(Medium(Dokument(0)), "%PDF handbuch");
  fault_drives::inject_fault(platform::posix::FileOp::open, "M:\\" + Dokument(0), 1, 32);
  EXPECT_EQ(Installieren(),
            std::vector<std::string>{NichtKopiert(
                {{Dokument(0), "Die Datei ist in einem anderen Programm geöffnet."}})});
  EXPECT_TRUE(NurEingelesen());
  EXPECT_EQ(read_file(Programm(Dokument(0))), "<missing>");
}

// An update over data of version 3.6 whose handbook cannot be written: the new programs
// and the other documents are installed, the data are converted, and the run ends by
// naming the handbook, with no success message and no "Installation abgebrochen".
TEST_F(Installation, AnUpdateWhoseHandbookCannotBeWrittenStillConvertsTheData) {
  struct Fall {
    const char* was;
    std::function<void(platform::RecordFile&)> vorher;
    std::string grund;
  };
  const Fall faelle[] = {
      {"held open by a viewer",
       [this](platform::RecordFile& betrachter) {
         write_file(Programm(Dokument(0)), "alt");
         ASSERT_TRUE(betrachter.open(Programm(Dokument(0)), 1, platform::open_mode::kReadWrite));
       },
       "Die Datei ist in einem anderen Programm geöffnet; die bisherige Fassung bleibt."},
      {"a folder of that name",
       [](platform::RecordFile&) { ASSERT_TRUE(platform::create_folder(Programm(Dokument(0)))); },
       "An ihrer Stelle liegt ein Ordner gleichen Namens."},
      {"refused",
       [](platform::RecordFile&) {
         fault_drives::inject_fault(platform::posix::FileOp::create, "Handbuch", 1, 5);
       },
       "Der Zugriff wurde verweigert."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv({texte_});
    Dokumente();
    Ordner("D:" + std::string(formats::daten_ordner));
    const std::string stamm = "D:" + std::string(formats::kStammDatei);
    write_file(stamm, support::stamm_satz("3.6"));
    platform::RecordFile betrachter;
    f.vorher(betrachter);
    EXPECT_EQ(Installieren(), std::vector<std::string>{NichtKopiert({{Dokument(0), f.grund}})});
    betrachter.close();
    EXPECT_TRUE(infos_.empty()) << "no restore, no success message";
    EXPECT_TRUE(read_file(stamm) == support::stamm_satz(formats::kDatenVersion)) << "converted";
    EXPECT_EQ(read_file("D:" + texte_.name), Inhalt(texte_));
    EXPECT_EQ(read_file(Programm(Dokument(1))), read_file(Medium(Dokument(1))));
  }
}

TEST_F(Installation, DamagedArchivesStopWithTheirStepAndWriteNothingElsewhere) {
  struct Fall {
    const char* was;
    std::vector<Datei> dateien;
    std::optional<int> anzahl;
    std::string daten_abschneiden;  // bytes cut off the end of the data file
    std::string erwartet;
  };
  const Datei a{"\\WWEIHERIXD\\a.dat", {"aaaa", "bb"}};
  Datei lang{"\\WWEIHERIXD\\lang.dat", {std::string(16385, 'l')}};
  const Fall faelle[] = {
      {"31 entries", {texte_, a}, 31, "", Meldung(3, 13, texte_.name)},
      {"data ends early", {texte_, a}, {}, "b", Meldung(4, 100, a.name)},
      {"data ends in a length",
       {texte_, a},
       {},
       std::string("\x02\0bb", 4),
       Meldung(4, 100, a.name)},
      {"block too long", {texte_, lang}, {}, "", Meldung(4, 13, lang.name)},
      {"drive letter",
       {texte_, {"C:\\boese.dat", {"x"}}},
       {},
       "",
       Meldung(6, 123, "C:\\boese.dat")},
      {"network path", {texte_, {"\\\\srv\\x", {"x"}}}, {}, "", Meldung(6, 123, "\\\\srv\\x")},
      {"parent folder",
       {texte_, {"\\WWEIHERIXD\\..\\x.dat", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\WWEIHERIXD\\..\\x.dat")},
      {"empty component",
       {texte_, {"\\WWEIHERIXD\\\\x.dat", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\WWEIHERIXD\\\\x.dat")},
      {"device",
       {texte_, {"\\WWEIHERIXD\\NUL.txt", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\WWEIHERIXD\\NUL.txt")},
      {"root of the drive",
       {texte_, {"\\evil-root.txt", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\evil-root.txt")},
      {"system folder",
       {texte_, {"\\Windows\\System32\\x.dll", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\Windows\\System32\\x.dll")},
      {"relative to the current folder",
       {texte_, {"x.dat", {"x"}}},
       {},
       "",
       Meldung(6, 123, "x.dat")},
      {"a folder beside the program folder",
       {texte_, {"\\WWEIHERIXD2\\x.dat", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\WWEIHERIXD2\\x.dat")},
      {"the program folder itself",
       {texte_, {"\\WWEIHERIXD\\", {"x"}}},
       {},
       "",
       Meldung(6, 123, "\\WWEIHERIXD\\")},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv(f.dateien, f.anzahl);
    if (!f.daten_abschneiden.empty()) {
      const std::string pfad = platform::posix::host_path(Medium(formats::kDatenDatei));
      std::filesystem::resize_file(pfad,
                                   std::filesystem::file_size(pfad) - f.daten_abschneiden.size());
    }
    EXPECT_EQ(Installieren(), (std::vector<std::string>{f.erwartet, "Installation abgebrochen"}));
    EXPECT_TRUE(infos_.empty()) << "no success message";
    // Nothing lands outside the program folder, on the target drive or elsewhere.
    for (const auto& [lw, erlaubt] : {std::pair{"C:\\", std::vector<std::string>{}},
                                      std::pair{"D:\\", std::vector<std::string>{"WWEIHERIXD"}}}) {
      std::vector<std::string> eintraege;
      for (const auto& e : std::filesystem::directory_iterator(platform::posix::host_path(lw))) {
        eintraege.push_back(e.path().filename().string());
      }
      EXPECT_EQ(eintraege, erlaubt) << lw;
    }
  }
}

// What the setup refuses, "archive verify" calls an error; what the setup writes whole, it
// lets pass, with a warning at most.
TEST_F(Installation, TheSetupAndArchiveVerifyGiveTheSameVerdict) {
  struct Fall {
    const char* was;
    std::vector<Datei> dateien;
    std::optional<int> anzahl;
    std::string anhang;                 // bytes after the last block
    std::size_t daten_abschneiden = 0;  // bytes cut off the end of the data file
    std::size_t katalog_abschneiden = 0;
    bool abgewiesen = true;
  };
  const Datei a{"\\WWEIHERIXD\\a.dat", {"aaaa", "bb"}};
  const Datei lang{"\\WWEIHERIXD\\lang.dat", {std::string(16385, 'l')}};
  const auto mit = [&](std::string name) { return std::vector<Datei>{texte_, {name, {"x"}}}; };
  const Fall faelle[] = {
      {"sound", {texte_, a}, {}, "", 0, 0, false},
      {"extra bytes", {texte_, a}, {}, "xyz", 0, 0, false},
      {"empty name", {texte_, {"", {}}, a}, {}, "", 0, 0, false},
      {"short catalog", {texte_, a}, {}, "", 0, 1},
      {"31 entries", {texte_, a}, 31},
      {"data ends early", {texte_, a}, {}, "", 1},
      {"data ends in a length", {texte_, a}, {}, "", 4},
      {"block too long", {texte_, lang}},
      {"drive letter", mit("C:\\boese.dat")},
      {"network path", mit("\\\\srv\\x")},
      {"parent folder", mit("\\WWEIHERIXD\\..\\x.dat")},
      {"empty component", mit("\\WWEIHERIXD\\\\x.dat")},
      {"device", mit("\\WWEIHERIXD\\NUL.txt")},
      {"device with a superscript digit", mit(std::string("\\WWEIHERIXD\\lpt²"_cp))},
      {"ending in a dot", mit("\\WWEIHERIXD\\x.")},
      {"root of the drive", mit("\\evil-root.txt")},
      {"system folder", mit("\\Windows\\System32\\x.dll")},
      {"relative to the current folder", mit("WWEIHERIXD\\x.dat")},
      {"a folder beside the program folder", mit("\\WWEIHERIXDX\\x.dat")},
      {"the program folder in another case", mit("\\wweiherixd\\x.dat"), {}, "", 0, 0, false},
      {"no entry in use", {texte_, a}, 0},
      {"entry 1 empty", {{"", {}}, texte_, a}},
      {"texts second", {a, texte_}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv(f.dateien, f.anzahl, f.anhang);
    for (const auto& [name, weg] : {std::pair{formats::kDatenDatei, f.daten_abschneiden},
                                    std::pair{formats::kKatalogDatei, f.katalog_abschneiden}}) {
      const std::string pfad = platform::posix::host_path(Medium(name));
      std::filesystem::resize_file(pfad, std::filesystem::file_size(pfad) - weg);
    }
    const medium::ArchiveVerified pruefung =
        medium::verify_archive(platform::posix::host_path("M:\\"));
    const std::vector<std::string> meldungen = Installieren();
    EXPECT_EQ(!meldungen.empty() && meldungen.front().starts_with("Probleme bei der Installation"),
              f.abgewiesen)
        << testing::PrintToString(meldungen);
    EXPECT_EQ(pruefung.ok(), !f.abgewiesen) << support::problem_text(pruefung);
    EXPECT_EQ(meldungen.empty(), !f.abgewiesen);
  }
}

TEST_F(Installation, AFullDiskStopsWithStepFive) {
  const Datei gross{"\\WWEIHERIXD\\gross.dat", {std::string(16384, 'g'), std::string(16384, 'h')}};
  Archiv({texte_, gross});
  fault_drives::inject_fault(platform::posix::FileOp::write, "gross.dat", 1, 101);
  EXPECT_EQ(Installieren(),
            (std::vector<std::string>{Meldung(5, 101, gross.name), "Installation abgebrochen"}));
  EXPECT_TRUE(infos_.empty());
}

TEST_F(Installation, StartedFromTheInstallationFolderItLeavesTheFilesThere) {
  // The setup's folder as the system may spell it; N: shows the folder of D:. The files
  // that stay where they are pass their check against the list as well.
  for (const bool mit_liste : {false, true}) {
    for (const std::string ordner :
         {"D:\\WWEIHERIXD", "d:\\wweiherixd\\.", "N:\\WWEIHERIXD", "C:\\WSICH-WEIHERIXD"}) {
      SCOPED_TRACE(ordner + (mit_liste ? " with a checksum list" : ""));
      fresh();
      Archiv({texte_});
      Dokumente();
      platform::posix::map_drive('N', platform::posix::host_path("D:\\"));
      ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD"));
      // D: and N: both show an installation; either is the same.
      robot::when("setupzeiglwsfrm", [](ui::Form& f) {
        robot::select(f, "RadioGroup1", 0);
        robot::click(f, "button_ok");
      });
      Ordner(ordner);
      MediumNach(ordner);
      if (mit_liste) {
        write_file(ordner + "\\" + std::string(formats::kPruefsummenDatei),
                   formats::encode_checksum_list(
                       ListeFuer({texte_}, [this](const std::string& p) { return read_file(p); })));
      }
      EXPECT_EQ(Installieren(), std::vector<std::string>{});
      EXPECT_TRUE(Erfolg());
      AllesAngekommen("M:\\");
    }
  }
}

TEST_F(Installation, ASetupFolderLongerThanEightyCharactersLosesNothing) {
  const std::string anfang = "M:\\Downloads\\WEIHERIX Das Weiherwerk\\Setup 3.7 Demo";
  for (const std::size_t laenge :
       {std::size_t{70}, std::size_t{130}, platform::kMaxPath - LaengsterName() - 1}) {
    SCOPED_TRACE(laenge);
    fresh();
    Archiv({texte_});
    Dokumente();
    const std::string ordner = anfang + "\\" + std::string(laenge - anfang.size() - 1, 'x');
    ASSERT_EQ(ordner.size(), laenge);
    Ordner(ordner);
    MediumNach(ordner);
    EXPECT_EQ(Installieren(), std::vector<std::string>{});
    EXPECT_TRUE(Erfolg());
    EXPECT_TRUE(read_file("D:" + texte_.name) == Inhalt(texte_));
    AllesAngekommen(ordner + "\\");
  }
}

TEST_F(Installation, ASetupFolderTheSystemCannotNameStopsBeforeAnythingIsWritten) {
  struct Fall {
    const char* was;
    std::size_t laenge;  // of the folder; 0: the system gives it no name in code page 1252
    std::string meldung;
  };
  const Fall faelle[] = {
      {"one character too long", platform::kMaxPath - LaengsterName(),
       std::string("Der Pfad des Ordners, aus dem das Setup gestartet wurde, ist zu lang: mit den "
                   "Dateinamen ergibt er mehr als 259 Zeichen. Bitte starten Sie das Setup aus "
                   "einem Ordner mit kürzerem Pfad."_cp)},
      {"Cyrillic letters without a short name", 0,
       std::string("Der Name des Ordners, aus dem das Setup gestartet wurde, enthält Zeichen, die "
                   "das Setup nicht lesen kann. Bitte starten Sie das Setup aus einem Ordner, "
                   "dessen Name nur westeuropäische Buchstaben enthält."_cp)},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    // Documents would not even fit there: the archive alone is on the medium.
    Archiv({texte_});
    if (f.laenge == 0) {
      fault_drives::inject_fault(platform::posix::FileOp::current_dir, "", 1, 123);
    } else {
      const std::string ordner = "M:\\" + std::string(f.laenge - 3, 'y');
      Ordner(ordner);
      MediumNach(ordner);
    }
    EXPECT_EQ(Installieren(), (std::vector<std::string>{f.meldung, "Installation abgebrochen"}));
    EXPECT_TRUE(infos_.empty()) << "no success message";
    EXPECT_FALSE(exists("D:\\WWEIHERIXD\\TDB\\text.txt"));
    std::vector<platform::DirEntry> e;
    EXPECT_NE(platform::find_entries("D:\\WWEIHERIXD", platform::attr::kDirectory, e), 0)
        << "no folder made";
    EXPECT_NE(platform::find_entries("C:\\WSICH-WEIHERIXD", platform::attr::kDirectory, e), 0);
  }
}

// Whatever keeps a document from its place, the run goes on through the data check and
// names the document at its end; no part of a failed copy is left.
TEST_F(Installation, ADocumentThatFailsIsNamedAtTheEndAndLeavesNoPartOfItself) {
  struct Fall {
    const char* was;
    std::function<void()> vorher;
    std::string grund;
    std::string bleibt;  // what the target holds afterwards
  };
  // Larger than one piece of the copy (128 KiB), so that a write can fail part-way.
  const std::string gross = std::string(1100 * 1024, 'g');
  platform::RecordFile betrachter;
  const Fall faelle[] = {
      {"disk full part-way",
       [] { fault_drives::inject_fault(platform::posix::FileOp::write, "Handbuch", 2, 101); },
       "Auf Laufwerk D ist nicht genügend Speicherplatz frei.", "<missing>"},
      {"a read error part-way on the medium",
       [] { fault_drives::inject_fault(platform::posix::FileOp::read, "M:\\WEIHERIX", 2, 100); },
       "Die Datei konnte nicht vollständig gelesen werden.", "<missing>"},
      {"held open by a viewer",
       [&] {
         ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD"));
         write_file(Programm(Dokument(0)), "alt");
         ASSERT_TRUE(betrachter.open(Programm(Dokument(0)), 1, platform::open_mode::kReadWrite));
       },
       "Die Datei ist in einem anderen Programm geöffnet; die bisherige Fassung bleibt.", "alt"},
      {"refused by the drive",
       [] { fault_drives::inject_fault(platform::posix::FileOp::create, "Handbuch", 1, 5); },
       "Der Zugriff wurde verweigert.", "<missing>"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv({texte_});
    write_file(Medium(Dokument(0)), gross);
    write_file(Medium(Dokument(1)), "%PDF info");
    f.vorher();
    EXPECT_EQ(Installieren(), std::vector<std::string>{NichtKopiert({{Dokument(0), f.grund}})});
    EXPECT_TRUE(NurEingelesen());
    betrachter.close();
    EXPECT_EQ(read_file(Programm(Dokument(0))), f.bleibt);
    EXPECT_EQ(read_file(Programm(Dokument(1))), "%PDF info");
  }
}

TEST_F(Installation, AnInitialSetThatCannotBePlacedIsNeitherLeftNorRestored) {
  // A set larger than one piece of the copy (128 KiB), so that a write can fail part-way.
  const auto grosser_satz = [this] {
    satz_ = support::satz_bauen(
        {{std::string(formats::stamm_datei), {support::stamm_satz(formats::kDatenVersion)}},
         {"TEICHDAT.DAT", std::vector<std::string>(150, std::string(7969, 't'))}});
    write_file(Medium(Anfangssatz(".W01")), satz_.kopf);
    write_file(Medium(Anfangssatz(".001")), satz_.daten);
  };
  grosser_satz();
  ASSERT_GT(satz_.daten.size(), 1024u * 1024) << "the data file is copied in several pieces";
  const std::int64_t kopf = static_cast<std::int64_t>(satz_.kopf.size());
  struct Fall {
    const char* was;
    std::function<void()> vorher;
    std::string datei;
    std::string grund;
  };
  const std::string voll = "Auf Laufwerk C ist nicht genügend Speicherplatz frei.";
  const Fall faelle[] = {
      {"no room for the header", [] { platform::posix::set_free_bytes('C', 4000); },
       Anfangssatz(".W01"), voll},
      {"room for the header only",
       [&] { platform::posix::set_free_bytes('C', kopf + 4096 + 5000); }, Anfangssatz(".001"),
       voll},
      {"disk full part-way",
       [] { fault_drives::inject_fault(platform::posix::FileOp::write, ".001", 2, 101); },
       Anfangssatz(".001"), voll},
      {"read error on the medium",
       [] { fault_drives::inject_fault(platform::posix::FileOp::read, "M:\\TEI00000.001", 1, 21); },
       Anfangssatz(".001"), "Fehler 21."},
      {"refused by the drive",
       [] { fault_drives::inject_fault(platform::posix::FileOp::create, "WSICH", 1, 5); },
       Anfangssatz(".W01"), "Der Zugriff wurde verweigert."},
      {"a file where the backup folder belongs",
       [this] { write_file("C:" + std::string(formats::sich_ordner), "kein Ordner"); },
       Anfangssatz(".W01"), "An der Stelle des Ordners C:\\WSICH-WEIHERIXD liegt eine Datei."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    grosser_satz();
    Archiv({texte_});
    f.vorher();
    EXPECT_EQ(Installieren(), (std::vector<std::string>{NichtKopiert({{f.datei, f.grund}}),
                                                        "Installation abgebrochen"}));
    EXPECT_TRUE(KeinSatzGefunden());
    EXPECT_FALSE(exists(Sicherung(Anfangssatz(".W01"))));
    EXPECT_FALSE(exists(Sicherung(Anfangssatz(".001"))));
    EXPECT_FALSE(exists("D:" + std::string(formats::kStammDatei)));
    std::vector<platform::DirEntry> e;
    EXPECT_EQ(platform::find_entries("D:\\WWEIHERIXD\\TEICH\\*.*", 0, e), 2) << "no data file";
  }
}

TEST_F(Installation, AMediumAsItsChecksumListSaysIsInstalled) {
  const std::vector<Datei> dateien = {
      texte_, {"\\WWEIHERIXD\\leer.dat", {}}, {"\\WWEIHERIXD\\DLL\\b.dat", {"ab", "", "cd"}}};
  Archiv(dateien);
  // The documents come before the list, which is made by reading what is on M: at that moment.
  Dokumente();
  write_file(Medium(formats::kPruefsummenDatei),
             formats::encode_checksum_list(
                 ListeFuer(dateien, [this](const std::string& p) { return read_file(p); })));
  EXPECT_EQ(Installieren(), std::vector<std::string>{});
  EXPECT_TRUE(Erfolg());
  for (const auto& d : dateien) EXPECT_EQ(read_file("D:" + d.name), Inhalt(d)) << d.name;
  AllesAngekommen("M:\\");
}

// An archive file the list finds wrong stops the run with the message of step 7 before
// the data check: no restore, no success message, and the file that failed is not left.
TEST_F(Installation, AnArchiveFileUnlikeItsChecksumListStopsTheRunAndIsRemoved) {
  const Datei b{"\\WWEIHERIXD\\DLL\\b.dat", {"abcd", "efgh"}};
  struct Fall {
    const char* was;
    // Changes the medium (and its list) after the list was made from it.
    std::function<void(formats::ChecksumList&)> aendern;
    std::string erwartet;
    std::string fehlt;  // a target that must not be there afterwards
  };
  const Fall faelle[] = {
      {"an archive file with one byte changed",
       [&](formats::ChecksumList&) {
         Archiv({texte_, {b.name, {"abcd", "efgX"}}});
       },
       Meldung(7, 23, b.name), "D:" + b.name},
      {"an archive file one byte shorter",
       [&](formats::ChecksumList&) {
         Archiv({texte_, {b.name, {"abcd", "efg"}}});
       },
       Meldung(7, 23, b.name), "D:" + b.name},
      {"the text file changed, before the shared routines start",
       [&](formats::ChecksumList& l) { l.entries[0].sum.low ^= 1; }, Meldung(7, 23, texte_.name),
       "D:" + texte_.name},
      {"no line for an archive file",
       [&](formats::ChecksumList& l) { l.entries.erase(l.entries.begin() + 1); },
       Meldung(7, 13, b.name), "D:" + b.name},
      {"the line of the entry names another file",
       [&](formats::ChecksumList& l) { l.entries[1].name = "\\WWEIHERIXD\\c.dat"; },
       Meldung(7, 13, b.name), "D:" + b.name},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv({texte_, b});
    Dokumente();
    formats::ChecksumList liste =
        ListeFuer({texte_, b}, [this](const std::string& p) { return read_file(p); });
    f.aendern(liste);
    write_file(Medium(formats::kPruefsummenDatei), formats::encode_checksum_list(liste));
    EXPECT_EQ(Installieren(), (std::vector<std::string>{f.erwartet, "Installation abgebrochen"}));
    EXPECT_TRUE(infos_.empty()) << "no restore, no success message";
    EXPECT_FALSE(exists(f.fehlt));
    EXPECT_FALSE(exists("D:" + std::string(formats::kStammDatei))) << "no data check";
    EXPECT_FALSE(exists(Sicherung(Anfangssatz(".W01")))) << "no set placed";
  }
}

// A document or set file the list finds wrong is not placed (a copy made of it is removed)
// and is named at the end of the run, in place of the success message; the data check runs
// all the same, but never restores a damaged initial set.
TEST_F(Installation, ADocumentOrSetFileUnlikeItsChecksumListIsNamedAtTheEnd) {
  const std::string w01 = Anfangssatz(".W01"), s001 = Anfangssatz(".001");
  const std::string beschaedigt =
      "Die Datei ist beschädigt: sie weicht von der Prüfsummenliste des Mediums ab.";
  const std::string fehlt_dort = "Die Datei fehlt auf dem Installationsmedium.";
  enum class Daten { eingelesen, kein_satz, nicht_eingelesen };
  struct Fall {
    const char* was;
    std::function<void(formats::ChecksumList&)> aendern;
    std::string datei;
    std::string grund;
    std::string fehlt;  // a target that must not be there afterwards
    Daten daten;
  };
  const auto medium_datei = [this](const std::string& name, const std::string& inhalt) {
    write_file(Medium(name), inhalt);
  };
  const auto loeschen = [this](const std::string& name) {
    platform::delete_file(Medium(name));
    platform::io_result();
  };
  const Fall faelle[] = {
      {"a document changed", [&](formats::ChecksumList&) { medium_datei(Dokument(2), "%PDF x"); },
       Dokument(2), beschaedigt, Programm(Dokument(2)), Daten::eingelesen},
      {"a document the list lacks",
       [&](formats::ChecksumList& l) {
         std::erase_if(l.entries, [&](const auto& e) { return e.name == Dokument(3); });
       },
       Dokument(3), "Die Prüfsummenliste des Mediums nennt die Datei nicht.", Programm(Dokument(3)),
       Daten::eingelesen},
      {"a listed document missing", [&](formats::ChecksumList&) { loeschen(Dokument(1)); },
       Dokument(1), fehlt_dort, Programm(Dokument(1)), Daten::eingelesen},
      {"the set's data file changed",
       [&](formats::ChecksumList&) { medium_datei(s001, satz_.daten + "x"); }, s001, beschaedigt,
       Sicherung(w01), Daten::nicht_eingelesen},
      {"a listed set header missing", [&](formats::ChecksumList&) { loeschen(w01); }, w01,
       fehlt_dort, Sicherung(s001), Daten::kein_satz},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv({texte_});
    Dokumente();
    formats::ChecksumList liste =
        ListeFuer({texte_}, [this](const std::string& p) { return read_file(p); });
    f.aendern(liste);
    write_file(Medium(formats::kPruefsummenDatei), formats::encode_checksum_list(liste));
    std::vector<std::string> erwartet{NichtKopiert({{f.datei, f.grund}})};
    if (f.daten != Daten::eingelesen) erwartet.push_back("Installation abgebrochen");
    EXPECT_EQ(Installieren(), erwartet);
    switch (f.daten) {
      case Daten::eingelesen:
        EXPECT_TRUE(NurEingelesen());
        break;
      case Daten::kein_satz:
        EXPECT_TRUE(KeinSatzGefunden());
        break;
      case Daten::nicht_eingelesen:
        EXPECT_TRUE(infos_.empty()) << "no restore of a damaged set, no success message";
        break;
    }
    EXPECT_FALSE(exists(f.fehlt));
    EXPECT_EQ(exists("D:" + std::string(formats::kStammDatei)), f.daten == Daten::eingelesen);
    EXPECT_TRUE(read_file("D:" + texte_.name) == Inhalt(texte_)) << "the programs are installed";
    EXPECT_EQ(exists(Sicherung(s001)), exists(Sicherung(w01))) << "no half set is left";
  }
}

// A file that needs no copy, because the setup was started from the folder it goes to or
// because a viewer holds its target open, is still checked against the list, and it is
// not removed when it fails: it may be the user's only copy. It is named at the end; a
// damaged initial set left so is not restored.
TEST_F(Installation, AFileThatIsNotCopiedIsStillChecked) {
  const std::string s001 = Anfangssatz(".001");
  struct Fall {
    const char* was;
    std::string ordner;  // the setup's folder
    std::string datei;   // the medium file damaged there
    std::string ziel;    // where it goes, and what that holds afterwards
    std::string bleibt;  // empty: the damaged file itself
  };
  const Fall faelle[] = {
      {"the handbook in the installation folder", "D:\\WWEIHERIXD", Dokument(0),
       Programm(Dokument(0)), ""},
      {"the set's data file in the backup folder", "C:" + std::string(formats::sich_ordner), s001,
       Sicherung(s001), ""},
      {"a document whose target a viewer holds open", "M:", Dokument(1), Programm(Dokument(1)),
       "alt"},
  };
  platform::RecordFile betrachter;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv({texte_});
    Dokumente();
    const std::string liste = formats::encode_checksum_list(
        ListeFuer({texte_}, [this](const std::string& p) { return read_file(p); }));
    ASSERT_TRUE(platform::create_folder("D:\\WWEIHERIXD"));
    if (f.ordner != "M:") {
      Ordner(f.ordner);
      MediumNach(f.ordner);
    }
    write_file(f.ordner + "\\" + std::string(formats::kPruefsummenDatei), liste);
    // One byte flipped inside the content: for the set, in the master record before its
    // version, so that a restore would still take it.
    std::string beschaedigt = read_file(f.ordner + "\\" + f.datei);
    const std::size_t stelle = f.datei == s001 ? beschaedigt.find("3.7") - 3 : 10;
    ASSERT_LT(stelle, beschaedigt.size());
    beschaedigt[stelle] ^= 1;
    write_file(f.ordner + "\\" + f.datei, beschaedigt);
    if (!f.bleibt.empty()) {
      write_file(f.ziel, f.bleibt);
      ASSERT_TRUE(betrachter.open(f.ziel, 1, platform::open_mode::kReadWrite));
    }
    const bool satz = f.datei == s001;
    std::vector<std::string> erwartet{NichtKopiert(
        {{f.datei,
          "Die Datei ist beschädigt: sie weicht von der Prüfsummenliste des Mediums ab."}})};
    if (satz) erwartet.push_back("Installation abgebrochen");
    EXPECT_EQ(Installieren(), erwartet);
    betrachter.close();
    if (satz) {
      EXPECT_TRUE(infos_.empty()) << "no restore of the damaged set, no success message";
    } else {
      EXPECT_TRUE(NurEingelesen());
    }
    EXPECT_EQ(exists("D:" + std::string(formats::kStammDatei)), !satz);
    EXPECT_TRUE(read_file(f.ziel) == (f.bleibt.empty() ? beschaedigt : f.bleibt));
  }
}

TEST_F(Installation, AChecksumListThatCannotBeReadStopsBeforeAnyFile) {
  struct Fall {
    const char* was;
    std::string liste;
    int fehler;  // injected into the list's open; 0 = none
    int code;
  };
  const formats::ChecksumList echt =
      ListeFuer({texte_}, [this](const std::string& p) { return read_file(p); });
  const std::string gut = formats::encode_checksum_list(echt);
  const Fall faelle[] = {
      {"empty", "", 0, 13},
      {"another first line", "WEIHERIX-Pruefsummen MD5\n", 0, 13},
      {"a checksum of 31 digits",
       "WEIHERIX-Pruefsummen XXH3-128\n1\t3\t" + std::string(31, '0') +
           "\t\\WWEIHERIXD\\TDB\\text.txt\n",
       0, 13},
      {"no end of the last line", gut.substr(0, gut.size() - 1), 0, 13},
      {"larger than a list can be", gut + std::string(formats::kPruefsummenMaxBytes, '#'), 0, 13},
      {"refused by the medium", gut, 5, 5},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fresh();
    Archiv({texte_});
    write_file(Medium(formats::kPruefsummenDatei), f.liste);
    if (f.fehler != 0) {
      fault_drives::inject_fault(platform::posix::FileOp::open, "w_eiherX.sum", 1, f.fehler);
    }
    EXPECT_EQ(Installieren(),
              (std::vector<std::string>{Meldung(8, f.code, std::string(formats::kPruefsummenDatei)),
                                        "Installation abgebrochen"}));
    EXPECT_TRUE(infos_.empty());
    EXPECT_FALSE(exists("D:" + texte_.name)) << "nothing written";
  }
}

}  // namespace
