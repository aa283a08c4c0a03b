// The unwind rows read from loaded objects, against binutils' own reading of
// the same tables (readelf --debug-dump=frames-interp): every row of every
// entry, at its first and at its last address.

#include "speed-overlay/UnwindRow.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using speed_overlay::UnwindRow;
using Rule = UnwindRow::Rule;

// Compares unwindRowAt with readelf for two libraries loaded in this process. readelfEntries
// parses readelf's text into entries and rows, using registerNumber to turn column names into
// register indexes. The test then looks up each row's first and last address, shifted by the
// library's load address, and compares the two answers as strings. cfaText and ruleText write the
// row that was read in readelf's notation, while expectedRule folds readelf's rules into the fewer
// kinds UnwindRow tells apart.
int registerNumber(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"rax", 0}, {"rdx", 1}, {"rcx", 2},  {"rbx", 3},  {"rsi", 4},  {"rdi", 5},  {"rbp", 6},  {"rsp", 7},  {"r8", 8},
        {"r9", 9},  {"r10", 10}, {"r11", 11}, {"r12", 12}, {"r13", 13}, {"r14", 14}, {"r15", 15}, {"ra", 16}};
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

// One row of readelf's table: the CFA ("rsp+8", "exp") and each listed
// register's rule ("u", "s", "c-16", "r9", "exp" ...).
struct Row {
    // An address as the file gives it; the test adds the library's load address before looking it
    // up.
    uintptr_t location = 0;
    std::string cfa;
    std::map<int, std::string> rules;
};

struct Entry {
    // The end is exclusive: the last address covered is end - 1.
    uintptr_t start = 0, end = 0;
    uintptr_t cie = 0;
    bool personality = false;
    std::vector<Row> rows;
};

// The .eh_frame entries of a file, as readelf interprets them.
std::vector<Entry> readelfEntries(const std::string& file) {
    testsupport::Spawned dump = testsupport::spawn({"readelf", "--debug-dump=no-follow-links", "--debug-dump=frames-interp", file});
    std::vector<Entry> entries;
    if (dump.status != 0) return entries;
    // Map elements keep their address when others are inserted, so current may point at one while
    // its rows are read.
    std::map<uintptr_t, Entry> cies;  // by offset
    Entry* current = nullptr;
    std::vector<int> columns;
    bool inEhFrame = false;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Contents of the ", 0) == 0) {
            inEhFrame = line.rfind("Contents of the .eh_frame section", 0) == 0;
            current = nullptr;
            continue;
        }
        if (!inEhFrame) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            if (word[0] != '(') w.push_back(word);  // "r9 (r9)": the register's name again
        if (w.size() >= 5 && w[3] == "CIE") {
            current = &cies[std::stoull(w[0], nullptr, 16)];
            // A 'P' in the CIE's augmentation string announces a personality routine.
            current->personality = w[4].find('P') != std::string::npos;
        } else if (w.size() >= 6 && w[3] == "FDE") {
            Entry fde;
            fde.cie = std::stoull(w[4].substr(4), nullptr, 16);
            // Drops "pc=" and splits at the dots: "pc=1040..1066" gives start 0x1040 and end
            // 0x1066.
            const std::string range = w[5].substr(3);
            fde.start = std::stoull(range.substr(0, range.find("..")), nullptr, 16);
            fde.end = std::stoull(range.substr(range.find("..") + 2), nullptr, 16);
            entries.push_back(fde);
            // The next push_back may move the entries, but current is set anew right after each
            // one.
            current = &entries.back();
        } else if (!w.empty() && w[0] == "LOC") {
            columns.clear();
            // Names start after LOC and CFA. An unknown name keeps its place as -1, so the later
            // values still line up with their columns.
            for (size_t i = 2; i < w.size(); ++i) columns.push_back(registerNumber(w[i]));
        } else if (current && w.size() == columns.size() + 2 && w[0].size() == 16) {
            Row row;
            row.location = std::stoull(w[0], nullptr, 16);
            row.cfa = w[1];
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i] >= 0) row.rules[columns[i]] = w[i + 2];
            current->rows.push_back(row);
        }
    }
    // An entry without instructions of its own has its CIE's first row.
    for (Entry& entry : entries) {
        const Entry& cie = cies[entry.cie];
        entry.personality = cie.personality;
        if (entry.rows.empty() && !cie.rows.empty()) {
            entry.rows.push_back(cie.rows.front());
            // The copied row carries the CIE's location, so it is moved to where this entry's code
            // starts.
            entry.rows.front().location = entry.start;
        }
    }
    return entries;
}

// The row's rules in readelf's words.
std::string cfaText(const UnwindRow& row) {
    static const char* names[] = {"rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp",
                                  "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
    if (row.cfaRegister < 0) return "exp";
    if (row.cfaRegister > 15) return "?";
    // to_string brings its own minus sign, so only the plus is added: 8 gives "rsp+8", -8 gives
    // "rsp-8".
    return std::string(names[row.cfaRegister]) + (row.cfaOffset >= 0 ? "+" : "") + std::to_string(row.cfaOffset);
}

std::string ruleText(const UnwindRow& row, int reg) {
    switch (row.rule[reg]) {
    case Rule::Unchanged: return "u";
    case Rule::SavedAt: return std::string("c") + (row.savedAt[reg] >= 0 ? "+" : "") + std::to_string(row.savedAt[reg]);
    case Rule::Other: return "other";
    }
    return "?";
}

std::string expectedRule(const std::string& text, int reg) {
    if (text == "s") return "u";
    // An undefined return address must be read as Other, while for other registers undefined and
    // same value both count as Unchanged.
    if (text == "u") return reg == UnwindRow::kReturnAddress ? "other" : "u";
    if (text[0] == 'c') return text;
    return "other";
}

TEST(UnwindRow, EveryRowIsReadelfs) {
    for (const char* soname : {"libstdc++.so.6", "libc.so.6"}) {
        SCOPED_TRACE(soname);
        // RTLD_NOLOAD gives a handle only if the library is already loaded, so the tables checked
        // are those of this process.
        void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        link_map* map = nullptr;
        ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
        const std::vector<Entry> entries = readelfEntries(map->l_name);
        // Without this, a failed readelf run or an unparsed dump would give no entries and the
        // loops would pass with nothing checked.
        ASSERT_GT(entries.size(), 1000u) << map->l_name;
        size_t checked = 0, mismatched = 0;
        for (const Entry& entry : entries) {
            for (size_t i = 0; i < entry.rows.size(); ++i) {
                const Row& want = entry.rows[i];
                // A row holds until the next one starts. With rows at 0x1040 and 0x1044 and an end
                // of 0x1066, the last addresses are 0x1043 and 0x1065.
                const uintptr_t last = (i + 1 < entry.rows.size() ? entry.rows[i + 1].location : entry.end) - 1;
                // Skips rows that cover no address, such as one whose successor has the same
                // location.
                if (want.location >= entry.end || last < want.location) continue;
                for (uintptr_t at : {want.location, last}) {
                    std::optional<UnwindRow> got = speed_overlay::unwindRowAt(map->l_addr + at);
                    ++checked;
                    std::string wanted = want.cfa, seen = got ? cfaText(*got) : "none";
                    // Only registers that readelf lists for the entry are compared.
                    for (const auto& [reg, text] : want.rules) {
                        wanted += " " + expectedRule(text, reg);
                        seen += " " + (got ? ruleText(*got, reg) : "none");
                    }
                    if (got) {
                        wanted += entry.personality ? " personality" : "";
                        seen += got->personality ? " personality" : "";
                    }
                    // The increment stands after the comparison, so every mismatch is counted but
                    // only the first five are printed.
                    if (wanted != seen && ++mismatched <= 5)
                        ADD_FAILURE() << std::hex << "at 0x" << at << " (entry 0x" << entry.start << ".." << entry.end
                                      << "): readelf " << wanted << ", read " << seen;
                }
            }
        }
        EXPECT_EQ(mismatched, 0u) << "of " << checked;
        dlclose(handle);
    }
}

} // namespace
