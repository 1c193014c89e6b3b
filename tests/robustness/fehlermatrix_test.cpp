// Every file operation of the setup's flows failed in turn, with every code it can give,
// and every flow stopped at each of its file operations and run again. The runs are
// judged by what must hold whatever went wrong, not by the words of a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "robustness/ablaeufe.h"
#include "text/cp1252.h"

namespace robustheit {
namespace {

// Under the sanitizers every run costs several times as much: there the matrix and the
// interruptions take every sixth operation (all of them in the plain build).
// WX_ROBUSTNESS_EVERY=N takes every Nth instead, WX_ROBUSTNESS_EVERY=1 all of them.
int schritt() {
  if (const char* n = std::getenv("WX_ROBUSTNESS_EVERY"); n && std::atoi(n) > 0) {
    return std::atoi(n);
  }
#if defined(__SANITIZE_ADDRESS__)
  return 6;
#else
  return 1;
#endif
}

// How often an operation of this kind, on a path containing `pfad`, came before and at
// position `bis` of the recording: the count by which a fault finds it again.
int wievielte(const std::vector<fault_drives::Operation>& ops, std::size_t bis) {
  int n = 0;
  for (std::size_t j = 0; j <= bis; ++j) {
    if (ops[j].op != ops[bis].op) continue;
    std::string p = ops[j].path;
    std::string g = ops[bis].path;
    for (char& c : p) c = cp1252::upper(c);
    for (char& c : g) c = cp1252::upper(c);
    if (p.find(g) != std::string::npos) ++n;
  }
  return n;
}

// "C/xxx", "D/xxx1": the drive probe's test file in the root of a drive.
bool probedatei(const std::string& k) {
  return k.size() >= 5 && k[1] == '/' && k.compare(2, 3, "xxx") == 0 &&
         k.find('/', 2) == std::string::npos;
}

std::string beschreibung(const Fehler& f) {
  return std::string(art_name(f.op)) + " #" + std::to_string(f.nth) + " of " +
         cp1252::to_utf8(f.pfad) + " failing with " + std::to_string(f.code);
}

class Robustheit : public Umgebung {
 protected:
  // Runs the flow once without faults: its operations, its result, the drives before.
  struct Grundlauf {
    std::vector<fault_drives::Operation> ops;
    Abbild vorher;
    Abbild ergebnis;
  };
  Grundlauf grundlauf(Ablauf& a) {
    Grundlauf g;
    support::reset_all();
    a.vorbereiten(*this);
    g.vorher = abbild(a.laufwerke());
    const Lauf lauf = laufen(a, std::nullopt, true);
    g.ops = fault_drives::recorded_operations();
    fault_drives::record_operations(false);
    g.ergebnis = abbild(a.laufwerke());
    EXPECT_TRUE(lauf.erfolg) << a.name() << ": " << testing::PrintToString(lauf.titel)
                             << testing::PrintToString(lauf.boxen);
    EXPECT_EQ(a.ergebnis_pruefen(*this, g.ergebnis), "") << a.name();
    EXPECT_TRUE(lauf.offen.empty()) << a.name() << ": " << testing::PrintToString(lauf.offen);
    return g;
  }

  // After a run that did not succeed, a new start of the flow without faults completes
  // it: nothing was left behind that stands in its way or damages the data.
  Befund nachlauf(Ablauf& a, const Abbild& soll, bool probe_bleibt = false) {
    prozess_neu(a.laufwerke());
    a.neu_starten(*this);
    Lauf zweiter;
    {
      // The second run starts on the drives as they are.
      struct Weiter : Ablauf {
        Ablauf& a;
        explicit Weiter(Ablauf& x) : a(x) {}
        std::string name() const override { return a.name(); }
        std::string laufwerke() const override { return a.laufwerke(); }
        void vorbereiten(Umgebung& u) override {
          for (char lw : a.laufwerke()) u.laufwerk(lw);
          a.neu_starten(u);
        }
        void neu_starten(Umgebung& u) override { a.neu_starten(u); }
        void starten(Umgebung& u) override { a.starten(u); }
        std::string erfolgsnummer() const override { return a.erfolgsnummer(); }
        Befund ergebnis_pruefen(Umgebung& u, const Abbild& n) override {
          return a.ergebnis_pruefen(u, n);
        }
        Befund rest_pruefen(Umgebung& u, const Abbild& v, const Abbild& n) override {
          return a.rest_pruefen(u, v, n);
        }
      } weiter(a);
      zweiter = laufen(weiter, std::nullopt, false);
    }
    if (!zweiter.robot_fehler.empty()) return "the next run hangs: " + zweiter.robot_fehler;
    if (!zweiter.erfolg) {
      return "the next run does not succeed: " + testing::PrintToString(zweiter.titel) +
             testing::PrintToString(zweiter.boxen);
    }
    Abbild danach = abbild(a.laufwerke());
    // A run killed between making and removing the drive probe's test file leaves it; the
    // next run cannot tell it from a file of the user's of that name, so it keeps it and
    // tries with another name.
    if (probe_bleibt) std::erase_if(danach, [](const auto& e) { return probedatei(e.first); });
    if (danach != soll) {
      return "the next run leaves another result: " +
             testing::PrintToString(unterschiede(soll, danach));
    }
    return {};
  }

  // The invariants after one run with a fault; empty when they hold.
  Befund pruefen(Ablauf& a, const Grundlauf& g, const Fehler& f, const Lauf& lauf,
                 bool mit_nachlauf) {
    if (!lauf.robot_fehler.empty()) return "no way on for the user: " + lauf.robot_fehler;
    if (!lauf.offen.empty()) return "files left open: " + testing::PrintToString(lauf.offen);
    const Abbild nachher = abbild(a.laufwerke());
    if (lauf.erfolg) {
      Abbild soll = g.ergebnis;
      Abbild ist = nachher;
      for (const auto& k : darf_fehlen(a, f)) {
        soll.erase(k);
        ist.erase(k);
      }
      if (ist != soll) {
        return "success reported, but the result differs: " +
               testing::PrintToString(unterschiede(soll, ist));
      }
      return {};
    }
    if (lauf.titel.empty() && lauf.boxen.empty()) return "failed without a message";
    if (Befund b = a.rest_pruefen(*this, g.vorher, nachher); !b.empty()) return b;
    if (mit_nachlauf) return nachlauf(a, g.ergebnis);
    return {};
  }

  void matrix(Ablauf& a, bool mit_nachlauf) {
    const Grundlauf g = grundlauf(a);
    ASSERT_FALSE(g.ops.empty());
    std::map<std::string, std::set<int>> codes;
    std::map<std::string, int> uebergangen;
    int operationen = 0, laeufe = 0, befunde = 0;
    for (std::size_t i = 0; i < g.ops.size(); i += static_cast<std::size_t>(schritt())) {
      const auto& op = g.ops[i];
      const auto moegliche = moegliche_codes(op.op);
      if (moegliche.empty()) continue;
      ++operationen;
      for (int code : moegliche) {
        const Fehler f{op.op, op.path, wievielte(g.ops, i), code};
        codes[art_name(op.op)].insert(code);
        ++laeufe;
        const Lauf lauf = laufen(a, f, false);
        std::string grund;
        if (robustheit::uebergangen(a, f, grund)) ++uebergangen[grund];
        const Befund b = pruefen(a, g, f, lauf, mit_nachlauf);
        if (!b.empty() && ++befunde <= 12) {
          ADD_FAILURE() << a.name() << ", " << beschreibung(f) << ": " << b;
        }
      }
    }
    EXPECT_EQ(befunde, 0) << a.name() << ": runs that broke an invariant";
    std::string zeile = a.name() + ": " + std::to_string(operationen) + " of " +
                        std::to_string(g.ops.size()) + " operations" +
                        (schritt() > 1 ? " (every " + std::to_string(schritt()) + "th)" : "") +
                        " failed in " +
                        std::to_string(laeufe) + " runs; codes";
    for (const auto& [art, c] : codes) {
      zeile += " " + art + ":";
      for (int x : c) zeile += " " + std::to_string(x);
      zeile += ";";
    }
    for (const auto& [grund, n] : uebergangen) {
      zeile += " passed over " + std::to_string(n) + "x (" + grund + ");";
    }
    std::printf("%s\n", zeile.c_str());
  }

  // Stops the flow at each of its file operations, then runs it again on the same drives.
  void unterbrechungen(Ablauf& a) {
    const Grundlauf g = grundlauf(a);
    ASSERT_FALSE(g.ops.empty());
    int befunde = 0, halte = 0;
    for (int n = 1; n <= static_cast<int>(g.ops.size()); n += schritt()) {
      ++halte;
      const Lauf erster = bis_zum_halt(a, n);
      Befund b;
      if (!erster.robot_fehler.empty()) {
        b = "no way on for the user: " + erster.robot_fehler;
      } else if (!erster.gestoppt) {
        b = "the run did not reach its stop";
      } else {
        b = nachlauf(a, g.ergebnis, true);
      }
      if (!b.empty() && ++befunde <= 12) {
        const auto& op = g.ops[static_cast<std::size_t>(n - 1)];
        ADD_FAILURE() << a.name() << ", stopped at operation " << n << " (" << art_name(op.op)
                      << " " << cp1252::to_utf8(op.path) << "): " << b;
      }
    }
    EXPECT_EQ(befunde, 0) << a.name();
    std::printf("%s: stopped at %d of %zu operations, each run again to completion\n",
                a.name().c_str(), halte, g.ops.size());
  }
};

TEST_F(Robustheit, EveryOperationOfTheInstallationFails) {
  matrix(*demo_installation(), true);
}

TEST_F(Robustheit, EveryOperationOfTheInstallationOver36Fails) {
  matrix(*installation_ueber_36(), true);
}

TEST_F(Robustheit, EveryOperationOfASaveFails) { matrix(*sicherung(), false); }

TEST_F(Robustheit, EveryOperationOfARestoreFails) {
  matrix(*einlesen_aus_zwei_saetzen(), true);
}

TEST_F(Robustheit, AnInstallationInterruptedAnywhereCompletesOnTheNextRun) {
  unterbrechungen(*demo_installation());
}

TEST_F(Robustheit, AConversionInterruptedAnywhereCompletesOnTheNextRun) {
  unterbrechungen(*installation_ueber_36());
}

TEST_F(Robustheit, ARestoreInterruptedAnywhereCompletesOnTheNextRun) {
  unterbrechungen(*einlesen_aus_zwei_saetzen());
}

}  // namespace
}  // namespace robustheit
