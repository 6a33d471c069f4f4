// zordev_datagen: reads the catalogue source and expands its series rules
// into families, devices, parts, the name grammar and the OPN table.
// The source format is described in data/catalogue/README.md.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "catalogue_model.h"

namespace datagen {
namespace {

// How a base name becomes programmer, package and ordering names. NORMAL puts several packages
// under one programmer name, PACKAGE makes each package name a programmer name too, and FULL uses
// the base unchanged for all three.
enum class Style { NORMAL, PACKAGE, FULL };

// One series line with the defaults for options it leaves out. Parser fills and checks it;
// Expander only reads it, and uses the line number in its error messages.
struct Series {
  int line = 0;
  int family = 0;
  std::string code;
  int devices = 0;
  int first = 1;
  std::string device_pattern;
  std::string pcf_pattern;
  // Number of consecutive devices that share one part pcf.
  int per_pcf = 1;
  int pcf_first = 1;
  Style style = Style::NORMAL;
  std::string programmer_pattern;
  int programmers = 1;
  // Density of the first programmer name, then the step to each next one across the whole series.
  // With 10 and 10 and two programmers per device, the first device gets 010 and 020, the second
  // 030 and 040.
  int density_base = 10;
  int density_step = 10;
  std::vector<std::string> packages;
  int pkgs = 1;
  std::vector<std::string> grades;
  // How many leading grades of a programmer name's first package become catalogue parts.
  int parts = 1;
  // How many of the series' first part pcfs are listed in PCF_FAMILY_PCF; zero lists none.
  int group_pcfs = 1;
  // The last devices of the series, this many, are marked as not production.
  int es = 0;
  bool retired = false;
  // Per-part statuses in generation order, taken in turn; empty: each part
  // has its device's status.
  struct Status {
    bool production;
    bool active;
  };
  std::vector<Status> statuses;
  bool listed = true;  // parts get OPN enumerations
  bool lower = false;  // the catalogue spells the part names in lower case
};

// The names grown from one base, handed from programmer_names to add_programmer before any of them
// is checked for uniqueness or numbered.
struct ProgrammerName {
  std::string name;
  struct Package {
    std::string name;
    std::string code;
    std::vector<std::string> opns;
  };
  std::vector<Package> packages;
};

// Being noreturn lets functions such as family_by_name and parse_style end in a call to it without
// a return value.
[[noreturn]] void fail(int line, const std::string& what) {
  throw SourceError("line " + std::to_string(line) + ": " + what);
}


std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The generic family and device are looked up by that name (in any case):
// a catalogue entry named so would shadow them.
void refuse_generic(int line, const std::string& name, const char* what) {
  if (upper(name) == "GENERIC")
    fail(line, std::string(what) + " name '" + name + "' is reserved for the generic " + what);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Accepts digits only, so signs and spaces are refused. The limit of six characters keeps
// std::stoi in range; it counts leading zeros as well, so "0000001" is refused.
int to_int(int line, const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    fail(line, "not a number: '" + text + "'");
  if (text.size() > 6) fail(line, "number too large: '" + text + "'");
  return std::stoi(text);
}

// An empty text gives no fields and a trailing separator adds none: "A,B," gives two. An empty
// field in the middle is kept, so "A,,B" gives three.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// A name of the grammar: upper-case letters, digits, '_' and '-', 2 to 37 long.
void check_name(int line, const std::string& name) {
  const bool charset_ok = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (!charset_ok || name.size() < 2 || name.size() > 37) fail(line, "bad name '" + name + "'");
}

// Pads to three digits and never cuts: 10 becomes "010", 1500 stays "1500".
std::string zero_padded(int value) {
  std::string text = std::to_string(value);
  return text.size() < 3 ? std::string(3 - text.size(), '0') + text : text;
}

// Placeholders: {n} device number, {p} pcf number, {d} density (three digits
// at least), {l} letter of the programmer name within its device.
std::string fill(int line, const std::string& pattern, int n, int p, int d, int l) {
  // Text outside braces is copied as it stands. For example, "AB{d}{l}" with d = 20 and l = 1
  // gives "AB020B".
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{') {
      out += pattern[i];
      continue;
    }
    const size_t close = pattern.find('}', i);
    if (close == std::string::npos) fail(line, "unclosed placeholder in '" + pattern + "'");
    const std::string key = pattern.substr(i + 1, close - i - 1);
    if (key == "n") out += std::to_string(n);
    else if (key == "p") out += std::to_string(p);
    else if (key == "d") out += zero_padded(d);
    else if (key == "l") out += static_cast<char>('A' + l);
    else fail(line, "unknown placeholder {" + key + "}");
    // The loop's own increment then steps past the closing brace.
    i = close;
  }
  return out;
}

// Turns source lines into families and series and stops at the first fault by throwing. Only the
// rules are checked here; names made from the patterns are checked when Expander fills them in. A
// family line must come before the series that name it, since the lookup sees only what has been
// read so far.
class Parser {
 public:
  void parse(std::istream& in) {
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
      ++line;
      // A '#' starts a comment anywhere in the line, even inside a value. Blank lines are skipped
      // but still counted, so error messages give the true line number.
      const size_t hash = text.find('#');
      if (hash != std::string::npos) text.erase(hash);
      std::istringstream fields(text);
      std::vector<std::string> words;
      for (std::string word; fields >> word;) words.push_back(word);
      if (words.empty()) continue;
      if (words[0] == "family") parse_family(line, words);
      else if (words[0] == "series") parse_series(line, words);
      else fail(line, "unknown directive '" + words[0] + "'");
    }
  }

  std::vector<Family> families = std::vector<Family>(kFamilyMax);
  std::vector<Series> series;

 private:
  void parse_family(int line, const std::vector<std::string>& words) {
    if (words.size() != 4) fail(line, "family NUMBER NAME FAMILY_PCF|-");
    const int number = to_int(line, words[1]);
    // Allows 1 to 71: slot 0 stays unused and 72 is the generic family, which load_catalogue
    // names.
    if (number < 1 || number >= kFamilyGeneric) fail(line, "family number out of range");
    if (!families[number].name.empty()) fail(line, "family defined twice");
    refuse_generic(line, words[2], "family");
    check_name(line, words[2]);
    // Slots not yet defined have empty names; these cannot match, because check_name has already
    // required at least two characters.
    for (const Family& other : families)
      if (upper(other.name) == upper(words[2])) fail(line, "family name used twice");
    families[number].name = words[2];
    // A "-" leaves family_pcf empty, and expand_series then keeps the family's series out of the
    // grammar.
    if (words[3] != "-") {
      check_name(line, words[3]);
      families[number].family_pcf = words[3];
    }
  }

  int family_by_name(int line, const std::string& name) const {
    for (size_t i = 1; i < families.size(); ++i)
      if (families[i].name == name) return static_cast<int>(i);
    fail(line, "unknown family '" + name + "'");
  }

  void parse_series(int line, const std::vector<std::string>& words) {
    if (words.size() < 3) fail(line, "series FAMILY CODE key=value...");
    Series s;
    s.line = line;
    s.family = family_by_name(line, words[1]);
    s.code = words[2];
    // The default patterns are set before the options are applied so that an option can replace
    // them. Code "AB" gives "AB_D{n}", "AB_P{p}" and "AB{d}".
    s.device_pattern = s.code + "_D{n}";
    s.pcf_pattern = s.code + "_P{p}";
    s.programmer_pattern = s.code + "{d}";
    // Options may come in any order, and a repeated key=value keeps the last value. The checks
    // that combine several options therefore wait until all are applied.
    for (size_t i = 3; i < words.size(); ++i) apply_option(s, words[i]);
    if (s.devices < 1) fail(line, "devices must be given");
    if (s.programmers < 1 || s.pkgs < 1 || s.per_pcf < 1 || s.group_pcfs < 0 || s.es > s.devices)
      fail(line, "counts out of range");
    if (s.style != Style::FULL && (s.packages.empty() || s.grades.empty()))
      fail(line, "packages and grades are needed unless style=full");
    // A FULL name has a single ordering name, so parts must be 1 there; otherwise parts may not
    // exceed the number of grades, since each part takes one.
    const size_t opns_per_package = s.style == Style::FULL ? 1 : s.grades.size();
    if (s.parts < 1 || static_cast<size_t>(s.parts) > opns_per_package) fail(line, "parts out of range");
    series.push_back(s);
  }

  void apply_option(Series& s, const std::string& word) {
    const int line = s.line;
    if (word == "retired") { s.retired = true; return; }
    if (word == "unlisted") { s.listed = false; return; }
    if (word == "lower") { s.lower = true; return; }
    const size_t equals = word.find('=');
    if (equals == std::string::npos) fail(line, "unknown flag '" + word + "'");
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "devices") s.devices = to_int(line, value);
    else if (key == "first") s.first = to_int(line, value);
    else if (key == "device") s.device_pattern = value;
    else if (key == "pcf") s.pcf_pattern = value;
    else if (key == "per_pcf") s.per_pcf = to_int(line, value);
    else if (key == "pcf_first") s.pcf_first = to_int(line, value);
    else if (key == "programmer") s.programmer_pattern = value;
    else if (key == "programmers") s.programmers = to_int(line, value);
    else if (key == "pkgs") s.pkgs = to_int(line, value);
    else if (key == "parts") s.parts = to_int(line, value);
    else if (key == "group_pcfs") s.group_pcfs = to_int(line, value);
    else if (key == "es") s.es = to_int(line, value);
    else if (key == "packages") s.packages = split(value, ',');
    else if (key == "grades") s.grades = split(value, ',');
    else if (key == "style") s.style = parse_style(line, value);
    else if (key == "statuses") s.statuses = parse_statuses(line, value);
    else if (key == "density") {
      const std::vector<std::string> both = split(value, ':');
      if (both.size() != 2) fail(line, "density=BASE:STEP");
      s.density_base = to_int(line, both[0]);
      s.density_step = to_int(line, both[1]);
    } else {
      fail(line, "unknown key '" + key + "'");
    }
  }

  // PA production active, PR production retired, EA engineering sample
  // active, ER engineering sample retired.
  static std::vector<Series::Status> parse_statuses(int line, const std::string& value) {
    std::vector<Series::Status> statuses;
    for (const std::string& code : split(value, ',')) {
      if (code.size() != 2 || (code[0] != 'P' && code[0] != 'E') || (code[1] != 'A' && code[1] != 'R'))
        fail(line, "a status is PA, PR, EA or ER: '" + code + "'");
      statuses.push_back({code[0] == 'P', code[1] == 'A'});
    }
    // An empty list must not get through, because to the Expander it means that parts take their
    // device's status.
    if (statuses.empty()) fail(line, "statuses=PA,PR,EA,ER...");
    return statuses;
  }

  static Style parse_style(int line, const std::string& value) {
    if (value == "normal") return Style::NORMAL;
    if (value == "package") return Style::PACKAGE;
    if (value == "full") return Style::FULL;
    fail(line, "style is normal, package or full");
  }
};

// Builds the catalogue and the grammar from the parsed rules.
class Expander {
 public:
  // Keeps a reference, so the catalogue must outlive the Expander, and its families must be filled
  // in before expand is called.
  explicit Expander(Catalogue& catalogue) : m_cat(catalogue) {}

  void expand(const std::vector<Series>& all) {
    // Slot 0 of both lists is a placeholder, so real numbers start at 1 and a 0 in the OPN table
    // can stand for no part.
    m_cat.devices.assign(1, Device{});
    m_cat.parts.assign(1, Part{});
    for (const Series& s : all) expand_series(s);
    // With slot 0, 989 devices make a size of 990, so the generic device pushed next lands exactly
    // at kDeviceGeneric.
    if (m_cat.devices.size() != static_cast<size_t>(kDeviceGeneric))
      throw SourceError("the series define " + std::to_string(m_cat.devices.size() - 1) +
                        " devices; exactly 989 are needed");
    m_cat.devices.push_back(Device{kGenericName, kFamilyGeneric, "", true, true});
    Part generic;
    generic.name = kGenericName;
    generic.device = kDeviceGeneric;
    m_cat.parts.push_back(generic);
    // The generic part has an enumeration of its own, which names no OPN.
    m_cat.opn_table.push_back(static_cast<std::uint32_t>(m_cat.parts.size() - 1));
  }

 private:
  // Device numbers, part numbers and OPN enumerations are positions in the growing vectors. The
  // order of series lines and of these loops therefore fixes them, and moving a line renumbers
  // what follows.
  void expand_series(const Series& s) {
    const Family& family = m_cat.families[s.family];
    const bool in_grammar = !family.family_pcf.empty();
    m_series_first_part = m_cat.parts.size();
    for (int i = 0; i < s.devices; ++i) {
      Device device;
      device.name = fill(s.line, s.device_pattern, s.first + i, 0, 0, 0);
      device.family = s.family;
      // Integer division groups the devices: with per_pcf 2 and pcf_first 1, devices 0 and 1 get
      // pcf 1, devices 2 and 3 get pcf 2.
      device.part_pcf = fill(s.line, s.pcf_pattern, 0, s.pcf_first + i / s.per_pcf, 0, 0);
      // With 5 devices and es 2, devices 0 to 2 are production and 3 and 4 are not.
      device.production = i < s.devices - s.es;
      device.active = !s.retired;
      refuse_generic(s.line, device.name, "device");
      check_name(s.line, device.name);
      check_name(s.line, device.part_pcf);
      unique(m_device_names, upper(device.name), s.line, "device name");
      m_cat.devices.push_back(device);
      const int device_number = static_cast<int>(m_cat.devices.size() - 1);
      if (in_grammar) add_device_to_grammar(s, i, device, family);
      for (int k = 0; k < s.programmers; ++k) {
        // Counts programmer names through the whole series, not per device: with two per device,
        // the second device starts at 2. It drives both the density and the choice of packages.
        const int index = i * s.programmers + k;
        const std::string base = fill(s.line, s.programmer_pattern, s.first + i, 0,
                                      s.density_base + s.density_step * index, k);
        for (const ProgrammerName& programmer : programmer_names(s, base, index))
          add_programmer(s, programmer, device_number, in_grammar);
      }
    }
  }

  std::vector<ProgrammerName> programmer_names(const Series& s, const std::string& base, int index) {
    check_name(s.line, base);
    if (s.style == Style::FULL) return {ProgrammerName{base, {{base, "", {base}}}}};
    std::vector<ProgrammerName::Package> packages;
    for (int j = 0; j < s.pkgs; ++j) {
      // The starting package moves on with each programmer name. With packages A, B, C and pkgs 2,
      // index 0 gets A and B, index 1 gets B and C, index 2 gets C and A. A pkgs larger than the
      // list repeats a code, and the repeated name is then refused as used twice.
      const std::string& code = s.packages[(index + j) % s.packages.size()];
      ProgrammerName::Package package{base + code, code, {}};
      for (const std::string& grade : s.grades) package.opns.push_back(package.name + grade);
      packages.push_back(package);
    }
    if (s.style == Style::NORMAL) return {ProgrammerName{base, packages}};
    // Package style: each package name is its own programmer name.
    std::vector<ProgrammerName> names;
    for (const auto& package : packages) names.push_back(ProgrammerName{package.name, {package}});
    return names;
  }

  void add_programmer(const Series& s, const ProgrammerName& programmer, int device_number,
                      bool in_grammar) {
    // The reference stays valid because only parts are appended while it is in use; growing the
    // device list here would invalidate it.
    const Device& device = m_cat.devices[device_number];
    check_name(s.line, programmer.name);
    unique(m_programmer_names, programmer.name, s.line, "programmer name");
    if (in_grammar) {
      add(ZOR_PART_PCF, device.part_pcf, programmer.name);
      add(ZOR_FAMILY_PCF, m_cat.families[s.family].family_pcf, programmer.name);
    }
    for (size_t j = 0; j < programmer.packages.size(); ++j) {
      const auto& package = programmer.packages[j];
      check_name(s.line, package.name);
      unique(m_package_names, package.name, s.line, "package name");
      if (in_grammar) add(STRIP_PACKAGE, programmer.name, package.name);
      for (size_t g = 0; g < package.opns.size(); ++g) {
        const std::string& opn = package.opns[g];
        check_name(s.line, opn);
        unique(m_opn_names, opn, s.line, "ordering part number");
        if (in_grammar) add(STRIP_SPEEDGRADE, package.name, opn);
        // Only the first package yields parts. With two packages, three grades and parts 2, six
        // ordering names are made, of which two get part numbers and four keep 0.
        const bool is_part = j == 0 && g < static_cast<size_t>(s.parts);
        std::uint32_t part_number = 0;
        if (is_part) part_number = add_part(s, programmer.name, package, g, device_number);
        // Ordering names without a part still take a slot, since the position is the enumeration.
        // An unlisted series adds its parts but no slots.
        if (s.listed) m_cat.opn_table.push_back(part_number);
      }
    }
  }

  std::uint32_t add_part(const Series& s, const std::string& programmer,
                         const ProgrammerName::Package& package, size_t grade, int device_number) {
    const Device& device = m_cat.devices[device_number];
    Part part;
    // Only the part's own name is lowered; its package and programmer names keep the spelling used
    // in the grammar.
    part.name = s.lower ? lower(package.opns[grade]) : package.opns[grade];
    part.device = device_number;
    part.package = package.name;
    part.programmer = programmer;
    part.package_code = package.code;
    if (s.style != Style::FULL) {
      // The first character of a grade is the temperature, the rest the speed: "C10" gives "C" and
      // "10". FULL names carry no grade, so both stay empty.
      part.temperature = s.grades[grade].substr(0, 1);
      part.speed = s.grades[grade].substr(1);
    }
    part.production = device.production;
    part.active = device.active;
    if (!s.statuses.empty()) {
      // The size before the push is the number this part will get, so the difference counts parts
      // from 0 within the series. Statuses PA,ER over three parts give PA, ER, PA.
      const Series::Status& status = s.statuses[(m_cat.parts.size() - m_series_first_part) % s.statuses.size()];
      part.production = status.production;
      part.active = status.active;
    }
    unique(m_part_names, upper(part.name), s.line, "part name");
    m_cat.parts.push_back(part);
    return static_cast<std::uint32_t>(m_cat.parts.size() - 1);
  }

  void add_device_to_grammar(const Series& s, int index, const Device& device, const Family& family) {
    add(DEV_PART_PCF, device.part_pcf, device.name);
    add(DEV_FAMILY_PCF, family.family_pcf, device.name);
    add(FAMILY, family.name, device.part_pcf);
    // The quotient is the position of the device's part pcf in the series. With per_pcf 2 and
    // group_pcfs 1, devices 0 and 1 list theirs and device 2 does not.
    if (index / s.per_pcf < s.group_pcfs) add(PCF_FAMILY_PCF, family.family_pcf, device.part_pcf);
  }

  // Appends a value under a key once; a value under two keys of one section is
  // caught by the consistency check.
  void add(GrammarSection section, const std::string& key, const std::string& value) {
    std::vector<std::string>& list = m_cat.grammar[section][key];
    // Repeats are normal here, as devices that share a part pcf each add it to the family. Keeping
    // the first occurrence preserves generation order.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
  }

  static void unique(std::set<std::string>& seen, const std::string& name, int line, const char* what) {
    if (!seen.insert(name).second) fail(line, std::string(what) + " '" + name + "' used twice");
  }

  Catalogue& m_cat;
  size_t m_series_first_part = 0;  // the part number of the series being expanded
  // The sets last for the whole expansion, so clashes between series are found too. Each kind of
  // name has its own set because FULL and PACKAGE styles use one name as both programmer and
  // package.
  std::set<std::string> m_device_names, m_programmer_names, m_package_names, m_opn_names, m_part_names;
};

std::set<std::string> keys_of(const GrammarMap& map) {
  std::set<std::string> keys;
  for (const auto& entry : map) keys.insert(entry.first);
  return keys;
}

std::set<std::string> values_of(const GrammarMap& map) {
  std::set<std::string> values;
  for (const auto& entry : map) values.insert(entry.second.begin(), entry.second.end());
  return values;
}

// Gives no line number, since these relations span many series.
void require(bool condition, const std::string& what) {
  if (!condition) throw SourceError("inconsistent naming data: " + what);
}

// The relations between the grammar sections that the naming users rely on.
void check_grammar(const Catalogue& cat) {
  const GrammarMap* g = cat.grammar;
  for (int s = 0; s < GRAMMAR_SECTION_COUNT; ++s) {
    require(!g[s].empty(), "section " + std::to_string(s) + " is empty");
    size_t listed = 0;
    for (const auto& entry : g[s]) listed += entry.second.size();
    // add keeps repeats out of a single list, so a total above the number of distinct names means
    // two keys share one: X under both A and B counts 2 against 1.
    require(listed == values_of(g[s]).size(), "a name is listed under two keys of section " + std::to_string(s));
  }
  const std::set<std::string> packages = keys_of(g[STRIP_SPEEDGRADE]);
  for (const std::string& value : values_of(g[STRIP_PACKAGE]))
    require(packages.count(value) == 1, "package " + value + " has no speed grades");
  // Compares whole sets, so a programmer name missing from either section fails.
  require(values_of(g[ZOR_PART_PCF]) == keys_of(g[STRIP_PACKAGE]), "sections 1 and 2 differ");
  require(values_of(g[ZOR_FAMILY_PCF]) == keys_of(g[STRIP_PACKAGE]), "sections 1 and 3 differ");
  require(values_of(g[DEV_PART_PCF]) == values_of(g[DEV_FAMILY_PCF]), "sections 4 and 5 differ");
  require(keys_of(g[ZOR_FAMILY_PCF]) == keys_of(g[DEV_FAMILY_PCF]), "sections 3 and 5 differ");
  // Only inclusion is required here, because group_pcfs may leave part pcfs out of PCF_FAMILY_PCF.
  const std::set<std::string> part_pcfs = keys_of(g[DEV_PART_PCF]);
  for (const std::string& value : values_of(g[PCF_FAMILY_PCF]))
    require(part_pcfs.count(value) == 1, "part pcf " + value + " has no devices");
}

}  // namespace

// Parses the whole source before expanding any of it, because the Expander needs the complete
// family table. The catalogue is returned only after the grammar check; a fault on the way leaves
// as an exception.
Catalogue load_catalogue(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw SourceError("cannot open " + path);
  Parser parser;
  parser.parse(in);
  Catalogue catalogue;
  catalogue.families = parser.families;
  // Every number from 1 to 71 must be defined, even if no series uses that family.
  for (int f = 1; f < kFamilyGeneric; ++f)
    if (catalogue.families[f].name.empty()) throw SourceError("family " + std::to_string(f) + " is not defined");
  // Set after parsing because refuse_generic denies this name to the source. Its family_pcf stays
  // empty.
  catalogue.families[kFamilyGeneric].name = kGenericName;
  Expander(catalogue).expand(parser.series);
  check_grammar(catalogue);
  return catalogue;
}

}  // namespace datagen
